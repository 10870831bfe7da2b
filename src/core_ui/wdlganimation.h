#pragma once
// The small modeless dialog that tells the user that a long copy is running: a caption, one line
// of text and an animation that plays by itself. The caller creates it, sets the text, shows it,
// does its work in the same thread and ends it.
#include "core_ui/mydatawindow.h"

#include <QCursor>

namespace orbi::core {

class AnimationWidget;

class WDLGANIMATION_VO : public MYDIALOGWINDOW {
    Q_OBJECT
public:
    explicit WDLGANIMATION_VO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
};

class WDLGANIMATION : public WDLGANIMATION_VO {
    Q_OBJECT
    Q_PROPERTY(QString INFO READ INFO WRITE setINFO)
public:
    static inline const QString kDefaultCaption = QStringLiteral("Kopieren...");
    static inline const QString kDefaultText = QStringLiteral("Kopievorgang läuft");
    static constexpr int kDefaultAnimation = 160; // the shell's file-copy animation

    // A missing (null) caption or text and an animation number 0 take their defaults. The dialog
    // is built but not shown; the owner's mouse pointer is kept and the dialog shows the hourglass.
    explicit WDLGANIMATION(QWidget* owner, const QString& caption = QString(), const QString& text = QString(),
                           int animationNumber = 0);
    ~WDLGANIMATION() override;

    // The text line (FTANIMATION).
    QString INFO() const;
    void setINFO(const QString& text);

    // Shows the dialog without blocking and lets pending window events run once, so that it is
    // painted before the caller's work starts.
    Q_INVOKABLE int SHOW(int showState = 0);
    // Ends the dialog once (result 99) and releases the animation; a second call does nothing
    // beyond giving the dialog the saved pointer again.
    Q_INVOKABLE void ENDDIALOG();

    AnimationWidget* animation() const { return m_animation; }
    // Whether the animation's resources are still held (until the first ENDDIALOG).
    bool animationLoaded() const { return m_loaded; }
    // How often the dialog actually ended (tests: never more than once).
    int endCount() const { return m_endCount; }

private:
    AnimationWidget* m_animation = nullptr;
    QCursor m_savedCursor;
    bool m_loaded = false;
    int m_endCount = 0;
};

} // namespace orbi::core
