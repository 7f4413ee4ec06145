// What the session window needs from the frame that holds it.
#pragma once

#include <QString>

class QWidget;

class TFtpFrame {
public:
    virtual ~TFtpFrame() = default;
    virtual void Valide2() = 0;                          // enable the connection-dependent menu items
    virtual void Invalide2() = 0;                        // disable them
    virtual void SaveItemClick() = 0;                    // the frame's disconnect command
    virtual QWidget* SpeedButton2() = 0;                 // toolbar button "Envoyer"
    virtual QWidget* SpeedButton3() = 0;                 // toolbar button "Recevoir"
    virtual void SetStatusText(const QString& Text) = 0; // status panel 0
};
