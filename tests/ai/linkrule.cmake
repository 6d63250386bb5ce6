# The computer partner's player links only the model and Qt Core: checks the symbols that a
# static library defines or refers to (nm -C) for anything of the program's other layers
# (every tabla:: namespace but ai and model: the engine, the protocol, the link, the windows),
# of Qt Gui, Widgets or Network, or of the router and font libraries.
#   cmake -DNM=<nm> -DLIBRARY=<libtabla_ai.a> -DEXPECT=clean|violations -P linkrule.cmake
# EXPECT=violations turns the check round, for a library known to break the rule: it fails
# unless the check finds what breaks it, so that the check is shown to work.
foreach(var NM LIBRARY EXPECT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "linkrule: ${var} not given")
    endif()
endforeach()
execute_process(COMMAND ${NM} -C ${LIBRARY}
    OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "linkrule: ${NM} -C ${LIBRARY} failed (${result}): ${errors}")
endif()
# An archive whose symbols were not read (stripped, or empty) would pass anything.
if(NOT symbols MATCHES "tabla::")
    message(FATAL_ERROR "linkrule: no symbol of the program in ${LIBRARY}")
endif()

# Qt Gui, Widgets and Network by their classes, Qt's private GUI helpers, miniupnpc, libnatpmp
# and fontconfig by their functions.
set(foreign
    "QWidget" "QApplication" "QGuiApplication" "QImage" "QPixmap" "QPainter" "QPaintDevice"
    "QIcon" "QFont" "QColor" "QBrush" "QPen" "QWindow" "QScreen" "QCursor" "QKeyEvent"
    "QMouseEvent" "QLayout" "QAbstractButton" "QPushButton" "QLabel" "QDialog" "QMainWindow"
    "QMessageBox" "QAbstractSocket" "QTcpSocket" "QTcpServer" "QUdpSocket" "QHostAddress"
    "QHostInfo" "QNetwork" "QSsl" "QDnsLookup" "upnp" "UPNP" "natpmp" "Fc[A-Z]")
string(REPLACE "\n" ";" lines "${symbols}")
set(found)
foreach(line IN LISTS lines)
    # The layers by namespace: tabla::Engine, tabla::protocol::, tabla::bot:: and so on.
    string(REGEX MATCHALL "tabla::[A-Za-z_][A-Za-z0-9_]*" names "${line}")
    foreach(name IN LISTS names)
        if(NOT name MATCHES "^tabla::(ai|model)$")
            list(APPEND found "${line}")
            break()
        endif()
    endforeach()
    foreach(word IN LISTS foreign)
        if(line MATCHES "(^|[^A-Za-z0-9_])${word}")
            list(APPEND found "${line}")
            break()
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES found)
list(LENGTH found count)

if(EXPECT STREQUAL "clean")
    if(count GREATER 0)
        list(JOIN found "\n  " shown)
        message(FATAL_ERROR "linkrule: ${LIBRARY} uses ${count} symbols beyond the model and Qt Core:\n  ${shown}")
    endif()
    message(STATUS "linkrule: ${LIBRARY} uses only the model and Qt Core")
elseif(EXPECT STREQUAL "violations")
    if(count EQUAL 0)
        message(FATAL_ERROR "linkrule: the check finds nothing in ${LIBRARY}, which breaks the rule")
    endif()
    message(STATUS "linkrule: ${count} symbols beyond the model found in ${LIBRARY}, as expected")
else()
    message(FATAL_ERROR "linkrule: EXPECT is clean or violations, not ${EXPECT}")
endif()
