// The drive picker of the local pane: a drop-down list of the machine's drives, each with its icon
// and display name, that reports the letter the user picks.
#pragma once

#include "platform/Drives.h"

#include <QComboBox>
#include <QStringList>
#include <functional>
#include <vector>

class TDriveItemDelegate;

class TOrvDrvComboBox : public QComboBox {
public:
    explicit TOrvDrvComboBox(QWidget* Parent = nullptr);

    // The shown drive's upper-case letter; 0 until the list has been built.
    char Drive() const { return FDrive; }
    // Selects the item of a letter (case ignored); a letter without an item changes nothing.
    // Never raises OnChange.
    void SetDrive(char Letter);

    // Builds the drive list again (the window's creation does it once).
    void BuildList();

    // Raised once after each pick by the user, with Drive already set.
    std::function<void()> OnChange;

    const std::vector<char>& DriveLetters() const { return Letters; }

protected:
    void changeEvent(QEvent* Event) override;

private:
    void UserPicked(int Index);
    void UpdateItemHeight();

    char FDrive = 0;
    std::vector<char> Letters;
    int Remembered = 0; // position of the last selected item
    TDriveItemDelegate* Delegate;
};
