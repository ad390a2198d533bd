#include "posts/SearchCtrl.h"

void SearchCtrl::RegisterIndexer(int, PostCtrl*) { }

void SearchCtrl::UnRegisterIndexer(int) { }
