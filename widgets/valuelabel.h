#pragma once

#include <QLabel>

namespace zz {

// A label that shows a value and says when it changes (the number labels of
// the acceleration and deceleration).
class ValueLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    void setValue(const QString& value);
    QString value() const { return text(); }

signals:
    void valueChanged(const QString& value);
};

} // namespace zz
