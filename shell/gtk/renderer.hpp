#pragma once
// Choosing the rendering path from what the machine really has.
//
// Without a GPU render node (virtual machines, Xvfb, some remote sessions), WebKitGTK's DMA-BUF
// renderer can leave the window blank, and GTK's GL renderer over software GL costs more than a
// core for seconds after every load. On such machines we take the software path: GTK's cairo
// renderer, WebKit's shared-memory renderer, no accelerated compositing and no GL probe in GDK.
// With a render node the toolkit's defaults stay. A user's own GSK_RENDERER,
// WEBKIT_DISABLE_DMABUF_RENDERER, GDK_DEBUG or GDK_DISABLE wins.
// Remove once the engine falls back by itself on such machines.

namespace veloran::shell::gtk {

// Decides once, before the toolkit starts; later calls return the first answer.
bool choose_renderer();

// Whether web views should composite on the GPU.
bool hardware_rendering();

}  // namespace veloran::shell::gtk
