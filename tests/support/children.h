#pragma once

// A window's controls as a test reaches them: by their object names, the way
// the window's own code names them.

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <type_traits>

namespace zz::test {

// The child of `parent` (a window, or a pointer to one) named `name`, of
// type T. A control that is not there ends the test run, naming it.
template <typename T, typename Parent> T* child(const Parent& parent, const QString& name) {
    const QObject* owner = nullptr;
    if constexpr (std::is_base_of_v<QObject, Parent>)
        owner = &parent;
    else
        owner = &*parent;
    T* found = owner->findChild<T*>(name);
    if (!found)
        qFatal("%s has no %s named %s", qPrintable(owner->objectName()),
               T::staticMetaObject.className(), qPrintable(name));
    return found;
}

template <typename T, typename Parent> T* child(const Parent& parent, const char* name) {
    return child<T>(parent, QString::fromLatin1(name));
}

} // namespace zz::test
