/*
 * Declares the adapter that lets code written against ParentSide drive a ParentController without
 * knowing its type. A forward declaration is enough here, because the class holds the controller
 * by reference and its methods are defined in the source file.
 */
#pragma once

#include "parentside.h"

class ParentController;

// The parent console as the application model sees it.
class ParentControllerSide final : public ParentSide
{
    Q_OBJECT
public:
    explicit ParentControllerSide(ParentController &controller, QObject *parent = nullptr);
    ~ParentControllerSide() override;

    bool hasSession() const override;
    bool signedIn() const override;
    std::optional<QString> accessToken() const override;
    void setBanner(std::optional<QString> banner) override;

    void restoreSessionOnLaunch() override;
    void start() override;
    void pauseSync() override;
    void logout() override;
    void setUIVisible(bool visible) override;
    QCoro::Task<SessionCheck> checkSession(std::optional<QString> familyId) override;
    QCoro::Task<Enrollment> selfEnroll() override;
    QCoro::Task<> verifyFamilyAccount(QString email, QString password) override;
    QCoro::Task<> resetUserPin(QString password, QString newPin) override;
    QCoro::Task<bool> verifyUserPin(QString pin) override;

private:
    // Not owned. It must outlive this object, whose destructor still writes to it.
    ParentController &m_controller;
};
