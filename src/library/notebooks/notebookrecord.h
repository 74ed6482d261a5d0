#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// One notebook: an entry of the setting `DiarySaveDestinations`. The keys are those
// of the stored dictionaries, which other parts of the program read too.
struct NotebookRecord
{
    static constexpr char DiarySaveDestinations[] = "DiarySaveDestinations";
    static constexpr char DiaryName[] = "DiaryName";
    static constexpr char DiaryDocumentPath[] = "DiaryDocumentPath";
    static constexpr char DiarySecURL[] = "DiarySecURL";

    QString name;
    QString documentPath; // without a trailing "/"; empty until a folder was chosen
    QByteArray bookmark;  // SecurityScopeBookmark of the folder; empty when none
    // Keys of the stored dictionary that this program does not know, kept as they were.
    QVariantMap extra;

    static NotebookRecord fromVariant(const QVariant &value);
    QVariantMap toVariant() const;

    // The folder with its trailing "/" as every path of a note is built on; "" for a
    // record without a folder (never "/", which would make the root a notebook).
    QString savePath() const;
    // A record can be the current notebook, or the target of a move, only when it
    // names a folder that exists.
    bool isUsable() const;

    static QList<NotebookRecord> listFromVariant(const QVariantList &list);
    static QVariantList listToVariant(const QList<NotebookRecord> &records);
};
