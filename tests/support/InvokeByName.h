#pragma once

#include <QMetaObject>
#include <QTest>

// Calls `object`'s slot, signal or invokable named `member` (private ones included) and fails the
// running test when there is no such member, so a renamed slot cannot let a test pass without running
// it. Returns whether the call happened, for helpers that cannot return on a failed QVERIFY.
#define INVOKE_BY_NAME(object, ...)                                                                 \
    QTest::qVerify(QMetaObject::invokeMethod((object), __VA_ARGS__),                                \
                   "QMetaObject::invokeMethod(" #object ", " #__VA_ARGS__ ")", "no such member", \
                   __FILE__, __LINE__)
