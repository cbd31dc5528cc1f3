#pragma once
// Choosing the rendering path from what the machine really has (policy/renderer_choice.hpp holds
// the decision and the workarounds it carries): the software path without a GPU render node, the
// engine's DMA-BUF renderer off under the NVIDIA proprietary driver, the toolkit's defaults
// otherwise. A variable the user set is never overwritten.

namespace veloran::shell::gtk {

// Whether web views should composite on the GPU. The first call, which must come before the
// toolkit starts, decides and sets the variables that select the path; later calls return the
// first answer.
bool hardware_rendering();

}  // namespace veloran::shell::gtk
