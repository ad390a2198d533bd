/*
 * Makes marked symbols visible outside the library while LUMVIOCTRL_BUILD is defined.
 */
#pragma once

#if defined(LUMVIOCTRL_BUILD)
#define LUMVIOCTRL_EXPORT __attribute__((visibility("default")))
#else
#define LUMVIOCTRL_EXPORT
#endif
