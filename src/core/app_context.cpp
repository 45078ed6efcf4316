/*
 * Defines the process-wide AppContext and the service addresses; SetServerHost rewrites both, so
 * baseUrl always follows serviceHost.
 */
#include "core/app_context.h"

#include "core/service_settings.h"

std::string serviceHost = "127.0.0.1";
std::string baseUrl = "https://127.0.0.1:19090/lumora";

AppContext& AppContext::Instance() {
  static AppContext context;
  return context;
}

void SetServerHost(const std::string& host) {
  serviceHost = host;
  int port = ui::ServiceSettings::Instance().media_port;
  baseUrl = "https://" + host + (port > 0 ? ":" + std::to_string(port) : std::string()) + "/lumora";
}
