#include "host_setup.h"

namespace orvanta {

void InstallHost() {
  // FIXME: only the headless host exists so far; real windows come with
  // the display host.
}

}  // namespace orvanta
