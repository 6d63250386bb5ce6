// The two TCP connections between the copies.
#pragma once

#include <QObject>

namespace tabla {

class Connection : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

} // namespace tabla
