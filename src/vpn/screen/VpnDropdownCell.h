#pragma once

#include <QWidget>

class QLabel;

// One row of the country list: the flag and the country's name.
class VpnDropdownCell : public QWidget
{
    Q_OBJECT
public:
    explicit VpnDropdownCell(QWidget* parent = nullptr);

    QLabel* serverFlag() const { return m_serverFlag; }
    QLabel* serverName() const { return m_serverName; }

private:
    QLabel* m_serverFlag;
    QLabel* m_serverName;
};
