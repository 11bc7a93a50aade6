// liblo's oscdump, listening over TCP, reads the link's framing of its requests both ways.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include "tests/common/LinkTestSupport.h"

using namespace linktest;

TEST(ConsoleInterop, OscdumpReadsTheSynchronisationRequestsInBothFramings) {
    const QString oscdump = QStandardPaths::findExecutable("oscdump");
    ASSERT_FALSE(oscdump.isEmpty()) << "oscdump is missing (liblo-tools)";
    for (bool slip : {false, true}) {
        SCOPED_TRACE(slip ? "SLIP" : "length prefix");
        quint16 port = 0;
        {
            // A port the system had free a moment ago: oscdump must be told its port.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        QProcess dump;
        dump.start(oscdump, {"-L", "osc.tcp://:" + QString::number(port)});
        ASSERT_TRUE(dump.waitForStarted(10000));
        ScopedShow show;
        EOSOSC link;
        link.UseSLIP = slip;
        link.Address = "127.0.0.1";
        link.Port = port;
        std::string output;
        // oscdump may not listen yet: try again until it does.
        const bool complete = WaitFor(
            [&] {
                if (!link.IsConnected()) link.Connect();
                output += dump.readAllStandardOutput().toStdString();
                return output.find("/eos/subscribe i 1") != std::string::npos;
            },
            20000);
        EXPECT_TRUE(complete) << output;
        for (const char* request :
             {"/eos/get/cue/1/count", "/eos/get/ip/count", "/eos/get/fp/count", "/eos/get/cp/count",
              "/eos/get/bp/count", "/eos/get/preset/count", "/eos/get/macro/count"}) {
            EXPECT_NE(output.find(request), std::string::npos) << request << "\n" << output;
        }
        const std::string errors = dump.readAllStandardError().toStdString();
        EXPECT_EQ(errors.find("error"), std::string::npos) << errors;
        dump.terminate();
        if (!dump.waitForFinished(5000)) dump.kill();
        dump.waitForFinished(5000);
    }
}
