#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumvio");
    // The main window does not exist yet: start, and leave cleanly.
    return 0;
}
