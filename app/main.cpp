/*
 * Starts the program; run() never returns, so main sets no exit status.
 */
#include "app/run.hpp"

int main() { veloran::app::run(); }
