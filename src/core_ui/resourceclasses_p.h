#pragma once
// Definitions shared by the resourceclasses*.cpp files: each class's INIT loads the resource of
// the class's own name.
#include "core_ui/resourceclasses.h"

#define ORBI_ICON_RESOURCE_INIT(Name)                                                             \
    void Name::INIT() { QIcon::operator=(loadIconResource(QStringLiteral(#Name))); }

#define ORBI_BITMAP_RESOURCE_INIT(Name)                                                           \
    void Name::INIT() { QPixmap::operator=(loadBitmapResource(QStringLiteral(#Name), resourceSize)); }
