// A list of 16 x 16 images addressed by index, shared by the two panes.
#pragma once

#include <QIcon>
#include <vector>

class TImageList {
public:
    int Add(const QIcon& Icon); // returns the new image's index
    int Count() const { return static_cast<int>(Images.size()); }
    QIcon Image(int Index) const; // an empty icon for an index out of range
    void Clear() { Images.clear(); }

private:
    std::vector<QIcon> Images;
};
