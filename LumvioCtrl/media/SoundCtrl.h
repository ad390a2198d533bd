#pragma once

#include "LumvioCtrlExport.h"
#include "utilities/Utility.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <iterator>

// The playlist controller. Its file-type tests are static and need no running
// controller: what can be played, what is video and what is a torrent.
class Focusable;

class LUMVIOCTRL_EXPORT SoundCtrl {
public:
    // Keeping the playlist entry of an episode in step; each does nothing while the
    // controller is not running or the episode has no entry. Any thread.
    // Copies the episode's changed data into its entry.
    static void CheckForPlayableUpdate(Focusable*) { }
    // After a finished download: points the entry at the moved file.
    static void UpdatePlayable(Focusable*) { }
    // The episode is deleted: so is its entry.
    static void DeleteAssociatedPlayable(Focusable*) { }

    // 1 when the extension (the query cut off, lower-cased) is a playable media type.
    static int IsValidFileTypeToPlay(QString address)
    {
        static constexpr QStringView Playable[]
            = { u"mp3", u"mpg", u"mov", u"avi", u"mp4", u"mpeg", u"wmv", u"ogg", u"m4a", u"asf",
                  u"asx", u"wav", u"rm", u"ram", u"wma", u"wax", u"wm", u"flv", u"swf", u"m4v" };
        return IsOneOf(
            Utility::GetFileExtension(address), std::begin(Playable), std::end(Playable));
    }

    // 1 when the extension (the query cut off, lower-cased) is a video type.
    static int IsVideoFile(QString address)
    {
        static constexpr QStringView Video[] = { u"mpg", u"mov", u"avi", u"mp4", u"mpeg", u"wmv",
            u"asf", u"asx", u"m4v", u"swf", u"flv" };
        return IsOneOf(Utility::GetFileExtension(address), std::begin(Video), std::end(Video));
    }

    // 1 when the text after the last "." is exactly "torrent": no query is cut off and
    // case counts.
    static int IsTorrentFile(QString address)
    {
        const qsizetype dot = address.lastIndexOf(u'.');
        return dot >= 0 && QStringView(address).mid(dot + 1) == u"torrent" ? 1 : 0;
    }

private:
    template <class It> static int IsOneOf(const QString& extension, It first, It last)
    {
        if (extension.isEmpty())
            return 0;
        return std::find(first, last, QStringView(extension)) != last ? 1 : 0;
    }
};
