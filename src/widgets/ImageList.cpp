/*
 * Holds icons in insertion order, each addressed by the index Add returned.
 */
#include "widgets/ImageList.h"

int TImageList::Add(const QIcon& Icon) {
    Images.push_back(Icon);
    return Count() - 1;
}

QIcon TImageList::Image(int Index) const {
    if (Index < 0 || Index >= Count()) return QIcon();
    return Images[static_cast<size_t>(Index)];
}
