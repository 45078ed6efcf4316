// Orvanta: the customer-service desk client. Reads no arguments.

#include "orvanta_app.h"

int main() { return orvanta::RunClient(); }
