/*
 * Stands in for the Dialogs interface in tests. Each override first appends its arguments to a
 * public record vector, then pops the next answer from its own queue through take, falling back to
 * a fixed answer when the queue is empty. Queues are kept per kind of dialog, so answers must be
 * queued in the order the tested code asks that kind of question. Tests read the records
 * afterwards; errorReports picks out some of the recorded messages.
 */
#pragma once

#include <deque>
#include <vector>

#include "platform/Dialogs.h"

// The dialogs seam for tests: answers come from queues filled by the test, and every question
// asked is recorded. A question with no scripted answer gets the cancel/OK answer.
class ScriptedDialogs final : public Dialogs {
public:
    // One record shape serves all three message calls; details and actionCaption default to empty,
    // so message() fills only four fields.
    struct Message {
        QString caption;
        QString text;
        MessageButtons buttons;
        MessageIcon icon;
        QString details{};
        QString actionCaption{}; // a button of its own beside OK, if any
    };
    struct Prompt {
        QString caption;
        QString text;
        QString defaultAnswer;
    };
    // Also the record of a save-file question, through the alias below.
    struct Browse {
        QString title;
        QString startFolder;
    };
    using SaveFile = Browse;

    // Shared by all three message calls: messageWithDetails and messageWithAction each use up an
    // answer and discard it, so a queued answer reaches message() only after those earlier calls
    // have taken theirs.
    std::deque<MessageAnswer> messageAnswers;
    std::deque<QString> promptAnswers;
    std::deque<QString> folderAnswers;
    std::deque<QStringList> openFilesAnswers;
    // How often a message with a button of its own has it pressed before OK, message by message.
    std::deque<int> actionPresses;
    std::deque<QString> saveFileAnswers;

    std::vector<Message> messages;
    std::vector<Prompt> prompts;
    std::vector<Browse> browses;
    std::vector<QString> openFilesTitles;
    std::vector<QString> openFilesFilters;
    std::vector<QString> openedFolders;
    std::vector<SaveFile> saveFiles;

    MessageAnswer message(QWidget*, const QString& caption, const QString& text, MessageButtons buttons,
                          MessageIcon icon) override {
        messages.push_back({caption, text, buttons, icon});
        // With nothing queued, a Yes/No question is answered No and any other Ok.
        return take(messageAnswers, buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok);
    }
    void messageWithDetails(QWidget*, const QString& caption, const QString& text,
                            const QString& details) override {
        messages.push_back({caption, text, MessageButtons::Ok, MessageIcon::None, details});
        take(messageAnswers, MessageAnswer::Ok);
    }
    void messageWithAction(QWidget*, const QString& caption, const QString& text, const QString& details,
                           const QString& actionCaption, const std::function<void()>& action) override {
        messages.push_back({caption, text, MessageButtons::Ok, MessageIcon::None, details, actionCaption});
        // The action runs synchronously as often as the next entry says, none when empty; an entry
        // of 2 calls it twice, before the message's answer is taken.
        for (int press = take(actionPresses, 0); press > 0; --press)
            action();
        take(messageAnswers, MessageAnswer::Ok);
    }
    QString prompt(QWidget*, const QString& caption, const QString& text,
                   const QString& defaultAnswer) override {
        prompts.push_back({caption, text, defaultAnswer});
        return take(promptAnswers, QString());
    }
    QString browseForFolder(QWidget*, const QString& title, const QString& startFolder) override {
        browses.push_back({title, startFolder});
        return take(folderAnswers, QString());
    }
    QStringList openFiles(QWidget*, const QString& title, const QString& filter) override {
        openFilesTitles.push_back(title);
        openFilesFilters.push_back(filter);
        return take(openFilesAnswers, QStringList());
    }
    QString saveFile(QWidget*, const QString& title, const QString& startFolder) override {
        saveFiles.push_back({title, startFolder});
        return take(saveFileAnswers, QString());
    }
    // Only recorded; no folder is opened.
    void openFolder(const QString& folder) override { openedFolders.push_back(folder); }

    // The texts of the "Application Error" reports shown so far.
    std::vector<QString> errorReports() const {
        std::vector<QString> reports;
        // The caption must match exactly.
        for (const Message& shown : messages)
            if (shown.caption == QLatin1String("Application Error"))
                reports.push_back(shown.text);
        return reports;
    }

private:
    template <typename T> static T take(std::deque<T>& queue, T whenEmpty) {
        if (queue.empty())
            return whenEmpty;
        // The front is copied out before it is popped.
        T answer = queue.front();
        queue.pop_front();
        return answer;
    }
};
