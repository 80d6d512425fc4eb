#include "app.h"

int main(int argc, char** argv) { return nuvora::run_host(argc, argv); }
