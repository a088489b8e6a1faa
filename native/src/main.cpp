/*
 * Program entry: hands control to morva::run, which never returns.
 */
#include "lib.hpp"

int main() { morva::run(); }
