// Program entry: no arguments are read; everything comes from the environment.
#include "startup/startup.h"

int main() { return startup::run(); }
