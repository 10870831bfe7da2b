#pragma once
// The small progress dialog of long table work at start-up: two labels and two bars. The profile
// update reports profiles on the first bar and catalogue records on the second; the structure
// migration of a table reports its new fields and its records. The dialog does not block: the
// caller creates it, sets both totals, shows it, drives it from its own loop and ends it.
#include "core_ui/mydatawindow.h"

#include <QString>

#include <cstdint>

class QLabel;
class QProgressBar;

namespace orbi::core {

class WDLGUPDATEOBJEKTDBS_VO : public MYDIALOGWINDOW {
    Q_OBJECT
public:
    explicit WDLGUPDATEOBJEKTDBS_VO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
};

class WDLGUPDATEOBJEKTDBS : public WDLGUPDATEOBJEKTDBS_VO {
    Q_OBJECT
    Q_PROPERTY(QString DATEI READ DATEI WRITE setDATEI)
    Q_PROPERTY(QString SATZ READ SATZ WRITE setSATZ)
    Q_PROPERTY(uint ANZAHLDATEIEN READ ANZAHLDATEIEN WRITE setANZAHLDATEIEN)
    Q_PROPERTY(uint ANZAHLSAETZE READ ANZAHLSAETZE WRITE setANZAHLSAETZE)
public:
    // Both bars run from 1 to 100. The owner may be null (both users pass none).
    explicit WDLGUPDATEOBJEKTDBS(QWidget* owner = nullptr);

    // First label := "Ich bearbeite das Profil: " + text. Reading gives the last text written.
    void setDATEI(const QString& text);
    QString DATEI() const { return m_datei; }
    // Second label := "Ich bearbeite das Objekt: " + text.
    void setSATZ(const QString& text);
    QString SATZ() const { return m_satz; }

    std::uint32_t ANZAHLDATEIEN() const { return m_files; }
    void setANZAHLDATEIEN(std::uint32_t total) { m_files = total; }
    std::uint32_t ANZAHLSAETZE() const { return m_records; }
    void setANZAHLSAETZE(std::uint32_t total) { m_records = total; }

    // Lets pending window events run, then puts the bar at n * 100 / total (truncated, kept
    // inside the bar's range). With a total of 0 the bar stays where it is. Always TRUE.
    Q_INVOKABLE bool UPDATEBARDATEI(std::uint32_t n);
    Q_INVOKABLE bool UPDATEBARSATZ(std::uint32_t n);

    QLabel* ftDatei() const;
    QLabel* ftSatz() const;
    QProgressBar* barDatei() const;
    QProgressBar* barSatz() const;

    // n * 100 / total as the bar shows it; -1 when the bar stays (total 0).
    static int barPosition(std::uint32_t n, std::uint32_t total);

public Q_SLOTS:
    // The dialog has no close box; Escape does not end it either. Only ENDDIALOG does.
    void reject() override;

private:
    bool updateBar(QProgressBar* bar, std::uint32_t n, std::uint32_t total);

    QString m_datei;
    QString m_satz;
    std::uint32_t m_files = 0;
    std::uint32_t m_records = 0;
};

} // namespace orbi::core
