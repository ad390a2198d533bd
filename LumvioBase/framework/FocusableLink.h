#pragma once

#include "framework/Focusable.h"

// A record that stands for another record, its target. Views that show a link work with
// the target.
class LUMVIOBASE_EXPORT FocusableLink : public Focusable {
public:
    // The target, or null while it is not known.
    virtual Focusable* GetLinkedFocusable() = 0;
};
