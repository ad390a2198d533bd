/*
 * Gives marked symbols default visibility when LUMVIOBASE_BUILD is defined, else nothing.
 */
#pragma once

#if defined(LUMVIOBASE_BUILD)
#define LUMVIOBASE_EXPORT __attribute__((visibility("default")))
#else
#define LUMVIOBASE_EXPORT
#endif
