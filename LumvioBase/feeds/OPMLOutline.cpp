/*
 * Deletes an outline's children and, through their destructors, the whole subtree.
 */
#include "feeds/OPMLOutline.h"

OPMLOutline::~OPMLOutline()
{
    qDeleteAll(m_aChildren);
}
