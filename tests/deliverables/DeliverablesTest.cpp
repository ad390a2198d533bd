#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLibrary>

// The controllers library is loaded by name from the program folder at start-up and
// must export its entry function with C linkage.
TEST(Deliverables, ControllersLibraryExportsLoadResources)
{
    QLibrary lib(QCoreApplication::applicationDirPath() + "/LumvioCtrl");
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    auto entry = reinterpret_cast<int (*)()>(lib.resolve("LoadResources"));
    ASSERT_NE(entry, nullptr);
}
