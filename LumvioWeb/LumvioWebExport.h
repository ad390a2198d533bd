/*
 * Defines the mark that gives the module's symbols default visibility.
 */
#pragma once

#if defined(LUMVIOWEB_BUILD)
#define LUMVIOWEB_EXPORT __attribute__((visibility("default")))
#else
#define LUMVIOWEB_EXPORT
#endif
