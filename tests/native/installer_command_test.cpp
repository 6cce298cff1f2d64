#include "update/installer_command.h"

#include <gtest/gtest.h>

namespace zr::update {
namespace {

const std::string installer =
    R"(C:\Temp\ZENTROVA Radio-2.12.0-updater-a1B2c3\ZENTROVA Radio-2.12.0-installer.exe)";
const std::string package =
    R"(C:\Temp\ZENTROVA Radio-2.12.0-updater-a1B2c3\ZENTROVA Radio-2.12.0-installer.msi)";

InstallerRequest request_with(std::vector<std::string> args) {
    InstallerRequest request;
    request.start_arguments = std::move(args);
    return request;
}

struct CommandCase {
    std::vector<std::string> args;
    std::string nsis;         // arguments of the NSIS installer
    std::string launch_args;  // the value of LAUNCHAPPARGS, quotes included
};

const CommandCase cases[] = {
    {{}, "/P /UPDATE /R /ARGS", R"("")"},
    {{"--minimized"}, "/P /UPDATE /R /ARGS --minimized", R"("--minimized")"},
    {{""}, R"(/P /UPDATE /R /ARGS "")", R"("""""")"},
    {{"a b", "c"}, R"(/P /UPDATE /R /ARGS "a b" c)", R"("""a b"" c")"},
    {{"tab\there"}, "/P /UPDATE /R /ARGS \"tab\there\"", "\"tab\there\""},
    {{R"(say "hi")"}, R"(/P /UPDATE /R /ARGS "say \"hi\"")", R"("""say """"hi""""""")"},
    {{R"(a"b)"}, R"(/P /UPDATE /R /ARGS a\"b)", R"("""a""""b""")"},
    {{R"(a\\"b)"}, R"(/P /UPDATE /R /ARGS a\\\\\"b)", R"("""a\\""""b""")"},
    {{R"(C:\dir\)"}, R"(/P /UPDATE /R /ARGS C:\dir\)", R"("C:\dir\")"},
    {{R"(C:\my dir\)"}, R"(/P /UPDATE /R /ARGS "C:\my dir\\")", R"("""C:\my dir\""")"},
    {{"-k=v"}, "/P /UPDATE /R /ARGS -k=v", R"("-k=v")"},
    {{"-k=a b"}, R"(/P /UPDATE /R /ARGS "-k=a b")", R"("-k=""a b""")"},
    {{R"(--name="x y")"}, R"(/P /UPDATE /R /ARGS "--name=\"x y\"")", R"("--name=""""""x y""""""")"},
    {{"-flag value"}, R"(/P /UPDATE /R /ARGS "-flag value")", R"("""-flag value""")"},
    {{"/flag"}, R"(/P /UPDATE /R /ARGS "/flag")", R"("/flag")"},
};

TEST(InstallerCommand, NsisRunsTheInstallerInPassiveModeWithTheStartArguments) {
    for (const auto& c : cases) {
        InstallerCommand command = nsis_command(installer, request_with(c.args));
        EXPECT_EQ(command.program, installer);
        EXPECT_EQ(command.joined_arguments(), c.nsis) << c.nsis;
    }
}

TEST(InstallerCommand, MsiRunsMsiexecWithTheLaunchArguments) {
    for (const auto& c : cases) {
        InstallerCommand command = msi_command(package, request_with(c.args), R"(C:\Windows)");
        EXPECT_EQ(command.program, R"(C:\Windows\System32\msiexec.exe)");
        EXPECT_EQ(
            command.joined_arguments(),
            "/i \"" + package +
                "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=" + c.launch_args)
            << c.launch_args;
    }
}

TEST(InstallerCommand, MsiexecWithoutSystemRoot) {
    EXPECT_EQ(msi_command(package, request_with({}), std::nullopt).program, "msiexec.exe");
}

TEST(InstallerCommand, DefaultRequest) {
    InstallerRequest request;
    EXPECT_EQ(nsis_command(installer, request).joined_arguments(), "/P /UPDATE /R /ARGS");
    EXPECT_EQ(msi_command("p.msi", request, std::nullopt).joined_arguments(),
              R"(/i p.msi /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
}

TEST(InstallerCommand, ModesRelaunchAndExtraArguments) {
    InstallerRequest request = request_with({"x"});
    request.installer_args = {"/D=C:\\Apps", "LOG=1"};
    struct {
        InstallMode mode;
        bool relaunch;
        std::string nsis;
        std::string msi;
    } modes[] = {
        {InstallMode::passive, true, "/P /UPDATE /R /ARGS x /D=C:\\Apps LOG=1",
         "/i p.msi /passive /promptrestart /D=C:\\Apps LOG=1 AUTOLAUNCHAPP=True "
         "LAUNCHAPPARGS=\"x\""},
        {InstallMode::quiet, false, "/S /UPDATE /D=C:\\Apps LOG=1",
         "/i p.msi /quiet /promptrestart /D=C:\\Apps LOG=1"},
        {InstallMode::basic_ui, false, "/UPDATE /D=C:\\Apps LOG=1",
         "/i p.msi /qb /promptrestart /D=C:\\Apps LOG=1"},
    };
    for (const auto& m : modes) {
        request.mode = m.mode;
        request.relaunch = m.relaunch;
        EXPECT_EQ(nsis_command(installer, request).joined_arguments(), m.nsis);
        EXPECT_EQ(msi_command("p.msi", request, std::nullopt).joined_arguments(), m.msi);
    }
}

}  // namespace
}  // namespace zr::update
