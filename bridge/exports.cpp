// The four exports of libvl2ka.so: class factory, unload query and self-registration of
// vl2ka.clsVelmora.

#include "bridge/public_class.h"

KALIVO_AUTOMATION_SERVER_EXPORTS(bridge::VelmoraServer)
