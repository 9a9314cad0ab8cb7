/*
 * Passes the arguments to revlane::run, whose result becomes the exit status.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { return revlane::run(argc, argv); }
