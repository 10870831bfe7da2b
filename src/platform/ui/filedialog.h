#pragma once
// The toolkit's file dialog as the UI service shows it, with the rules of names that the
// program's Windows dialogs had and that the program relies on:
// - names are found without regard to case ("MUEHL.PED" finds muehl.ped);
// - a name typed without extension gets the extension of the chosen filter ("*.PED"): an open
//   dialog finds "muehl" as muehl.PED (in any case), a save dialog returns "Test.PED";
// - a save dialog asks before it hands out an existing file, also one that exists in another
//   case or only once the extension is added, unless the caller asks that itself.
// It is always the toolkit's own dialog, never a desktop's native one, so these rules hold on
// every desktop.
#include "platform/uicore/uiservice.h"

#include <QFileDialog>
#include <QStringList>

#include <optional>

namespace orbi::ui {

class FileDialog : public QFileDialog {
public:
    FileDialog(bool save, QWidget* owner, const FileDialogRequest& request);

    // What the person chose, once the dialog ended accepted; a cancelled result otherwise.
    FileDialogResult chosen() const;

    // The filter by its number from 1, as the person chooses it in the list.
    void chooseFilter(int index);
    // The name field's text, as the person types it.
    void typeName(const QString& text);
    // The extension a name without one gets: that of the chosen filter's (first) pattern when it
    // is "*." and an extension ("*.PED" gives "PED"), else none.
    QString defaultExtension() const;

    void accept() override;

private:
    void acceptOpen();
    void acceptSave();
    QString nameText() const;
    void enterFolder();
    void notFound(const QString& name);

    bool m_save = false;
    bool m_confirmOverwrite = true;
    bool m_readOnly = false;
    QList<FileFilter> m_filters;
    QStringList m_names;    // the filters as the dialog shows them
    QStringList m_resolved; // open: the files the typed names stand for
};

// The file a name stands for, as the Windows dialogs found it (host paths): a name without
// extension with the default extension first, then the name itself; each as written, else the
// first file of the folder (by name) whose name differs only in case. nullopt when there is none
// (a folder is no file).
std::optional<QString> findFileNamed(const QString& path, const QString& defaultExtension = {});

} // namespace orbi::ui
