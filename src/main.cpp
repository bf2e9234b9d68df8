// ornevo-mail: the desktop program. Everything happens inside `run`.
#include "shell/app.hpp"

int main(int argc, char** argv) { return shell::run(argc, argv); }
