#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zyn {

// `held` follows `value` once `value` has been true for `delay` ms (at once when it turns false).
// A QML Timer would do the same, but while one runs the scene's animation driver keeps the window
// drawing frame after frame; this one costs nothing meanwhile.
class HeldFlag : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)
    Q_PROPERTY(bool held READ held NOTIFY heldChanged)

public:
    explicit HeldFlag(QObject *parent = nullptr);

    [[nodiscard]] bool value() const { return m_value; }
    void setValue(bool value);
    [[nodiscard]] int delay() const { return m_delay; }
    void setDelay(int ms);
    [[nodiscard]] bool held() const { return m_held; }

    // Made from QML: decided once both properties are set.
    void classBegin() override { m_building = true; }
    void componentComplete() override;

Q_SIGNALS:
    void valueChanged();
    void delayChanged();
    void heldChanged();

private:
    void update();
    void setHeld(bool held);

    bool m_value = false;
    int m_delay = 0;
    bool m_held = false;
    bool m_building = false;
    QTimer m_timer;
};

} // namespace zyn
