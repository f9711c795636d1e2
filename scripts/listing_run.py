"""What the scripts that run the program for a listing share: the options that turn on every column and
the environment of a run without a display in a private home."""
import os

# Every column check box of the option pages, and the options that show the count, the volume label and
# the folder columns.
ALL_COLUMNS = [1366, 1388, 1389, 1390, 1391, 1392, 1215, 1216, 1224, 1220, 1226, 1563, 1613, 1217, 1256, 1478,
               1221, 1222, 1223, 1225, 1279, 1218, 1219, 1280, 1684, 1683, 1718, 1717, 1548, 1228, 1231, 1227,
               1232, 1268, 1269, 1270, 1271, 1272, 1273, 1274, 1230, 1275, 1276, 1277, 1229, 1278, 1539, 1596,
               1593, 1393, 1395, 1259, 1260, 1261, 1245, 1283, 1284, 1287, 1241, 1243, 1233, 1235, 1254, 1237,
               1239, 1604, 1605, 1617, 1623, 1285, 1626, 1627, 1628, 1635, 1636, 1637, 1638,
               1403, 1528, 1715]


def program_environment(home):
    """The environment of a command-line run with HOME and the configuration folder under home, on Qt's
    offscreen platform."""
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, 'config'), QT_QPA_PLATFORM='offscreen')
    env.pop('DISPLAY', None)
    env.pop('WAYLAND_DISPLAY', None)
    return env
