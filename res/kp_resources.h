// The program's own resources, compiled into the executable from the sources in res/.
#pragma once

namespace kpres {

// Makes the compiled-in module the program's own resource module (and the current one, until a
// language pack is chosen). Call once at start-up, before any resource is looked up.
bool InstallOwnResources();

}  // namespace kpres
