# Settings shared by every target built from our own code.
function(lumvio_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  target_precompile_headers(${target} PRIVATE
    <QString> <QStringList> <QList> <QHash> <QMap> <QObject> <QDebug>
    <memory> <vector> <string> <functional> <mutex> <atomic>)
endfunction()
