#pragma once
// The drive picker: the letters of the drive map, shown as "d:", starting on
// the drive of the current folder.
#include <QComboBox>

class DriveComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit DriveComboBox(QWidget *parent = nullptr);

    // Lists the drives again and selects the current folder's drive (else the first).
    void refresh();
    // The chosen letter in lower case; a null QChar when there is none.
    QChar drive() const;
    bool setDrive(QChar letter);
};
