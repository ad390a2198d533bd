// The playlist window's answer from the download engine: the playlist file the player
// engine asked for. Apart from the panel's other sources, whose episode field names clash
// with the download engine's.

#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "player/PlayerEngine.h"
#include "player/widgets/PlayListCtrl.h"

bool PlayListCtrl::TakeNetworkAnswer(unsigned message, LPARAM lParam)
{
    if (message != WM_NETWORK_ACTIVITY_FINISHED)
        return false;
    // The engine waits in "Connecting ..." for the file; the request is ours to release,
    // also when the engine is gone by now.
    auto* request = reinterpret_cast<ComRequest*>(lParam);
    if (!request)
        return true;
    if (PlayerEngine* engine = PlayerEngine::GetEngine()) {
        engine->FetchAnswered(request);
        engine->OpenAsx(request->m_sResponse);
    }
    request->Release();
    return true;
}
