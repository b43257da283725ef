#pragma once

namespace platform::linux_impl {

// GDK on X11 loads the OpenGL driver while it opens the display, only to pick visuals fit for
// GL. The panel draws with Cairo alone and never asks for GL, and the driver is tens of MiB
// resident (some 50 MiB with Mesa's software renderer). GDK takes its GL switch from the
// environment only, so the panel program sets it before GTK starts and takes it out again
// afterwards, and the programs it starts keep their GL. A GDK_GL the user set is left alone.

// Switches GDK's GL off. Call first thing in main(), before any thread could read the
// environment.
void switchToolkitOpenGLOff();
// Takes the switch out of the environment again; call once GTK is initialised.
void forgetToolkitOpenGLSwitch();

} // namespace platform::linux_impl
