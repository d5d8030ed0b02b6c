#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "shell/OutputChoice.h"

class SettingsStore;

// The output choice in one place: where results go (a chosen folder, kept subfolders or not, or beside
// each input), how they are named (a suffix, ".tiff" or ".tif") and how they are written (the
// compression, skipping what is converted, the resolution, the alpha, the sRGB profile, what becomes of
// a result already there). It is read from
// the settings store at start-up, part by part, and every change is written back at once; the window's
// controls are its views, and a run takes a copy of it.
class OutputSettings final : public QObject {
    Q_OBJECT
public:
    using Place = output_paths::OutputChoice::Place;

    // Starts as the window's design does: the chosen folder, empty, with every writing option at its default.
    explicit OutputSettings(SettingsStore& store);

    const output_paths::OutputChoice& choice() const { return m_choice; }

    // Each takes its part from the store, as start-up does. The two options are stored apart: a stored
    // selection selects its place (the later, beside each input, winning), a stored clearing clears it.
    void readFolderText();
    void readChosenFolder();
    void readBesideInput();
    void readCompression(); // a word this version does not offer leaves the choice as it is
    void readSkipConverted();
    void readKeepSubfolders();
    // As readCompression: a stored text this version can't take leaves the choice as it is.
    void readResolution();
    void readAlpha();
    void readEmbedSrgb();
    void readNameSuffix();
    void readExtension();
    void readIfExists();

    // Each writes what changed to the store. Selecting a place writes both options; nothing clears one
    // but the store.
    void setFolderText(const QString& text);
    void selectPlace(Place place);
    void setCompression(output_paths::Compression compression);
    void setSkipConverted(bool skip);
    void setKeepSubfolders(bool keep);
    // Nothing: what each TGA says.
    void setResolution(std::optional<int> pixelsPerInch);
    void setAlpha(output_paths::AlphaMode alpha);
    void setEmbedSrgb(bool embed);
    // A suffix that can't be part of a name (isNameSuffix) is not taken.
    void setNameSuffix(const QString& suffix);
    void setExtension(output_paths::Extension extension);
    void setIfExists(output_paths::IfExists ifExists);

signals:
    // Some part of the choice changed, by a view or by the store.
    void changed();

private:
    void clearPlace(Place place);
    // Takes the new value of one part, writes its text under the key and tells of the change; nothing
    // when the part holds it already.
    template <typename Value> void change(Value& part, Value value, const QString& key, const QString& text);

    SettingsStore& m_store;
    output_paths::OutputChoice m_choice{.place = Place::ChosenFolder};
};
