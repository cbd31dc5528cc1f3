#pragma once
// The start-up hook: opens the window "main" on the hosted application of this build's variant.
#include "shell/application.hpp"

namespace veloran::app {

shell::Result<void> setup(shell::App& app);

}  // namespace veloran::app
