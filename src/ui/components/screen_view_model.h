#pragma once

#include <QObject>
#include <QQmlParserStatus>

namespace zyn {

class ZynApp;

// The base of a screen's view model. A screen declares its view model in QML
// (`readonly property HomeViewModel vm: HomeViewModel {}`): the view model then belongs to the
// screen's item and dies with it, and it takes its collaborators from the application that owns
// the QML engine it is made in, so a new screen needs no factory anywhere else.
class ScreenViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Whether it has its collaborators; a screen treats one without them as absent.
    Q_PROPERTY(bool attached READ attached CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] bool attached() const { return m_attached; }

    void classBegin() override;
    void componentComplete() override { }

protected:
    // Called once, when the view model is made in an application's engine. Not called for a view
    // model made in an engine that no application owns (logged instead).
    // Returns whether it could take what it needs from `app`.
    virtual bool attach(ZynApp &app) = 0;

private:
    bool m_attached = false;
};

} // namespace zyn
