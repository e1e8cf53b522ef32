<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Access</name>
    <message>
        <source>读测量值时请求所用的设备地址、功能码、起始地址和数据长度</source>
        <translation>The device address, function code, start address and data length a measurement read asks with</translation>
    </message>
    <message>
        <source>选择传感器所接的串口和波特率</source>
        <translation>Choose the serial port the sensor is on, and its baud rate</translation>
    </message>
    <message>
        <source>最近读到的 pH 值、电极电压和 AD 值</source>
        <translation>The latest pH, electrode voltage and AD value read</translation>
    </message>
    <message>
        <source>通讯状态指示灯和两个计数</source>
        <translation>The communication status lamp and the two counts</translation>
    </message>
    <message>
        <source>读出和写入传感器的标定参数</source>
        <translation>Read and write the sensor&apos;s calibration parameters</translation>
    </message>
    <message>
        <source>单次读取、循环读取和停止</source>
        <translation>Read once, read cyclically, and stop</translation>
    </message>
    <message>
        <source>查询或修改传感器的总线地址</source>
        <translation>Read or change the sensor&apos;s bus address</translation>
    </message>
    <message>
        <source>最近发送的请求和收到的字节，十六进制</source>
        <translation>The latest request sent and the bytes received, in hex</translation>
    </message>
    <message>
        <source>程序名称</source>
        <translation>The program&apos;s name</translation>
    </message>
    <message>
        <source>设备地址框的标签</source>
        <translation>Caption of the device address box</translation>
    </message>
    <message>
        <source>设备地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>读测量值时请求的设备地址，1 到 247</source>
        <translation>The device address a measurement read asks, 1 to 247</translation>
    </message>
    <message>
        <source>功能码框的标签</source>
        <translation>Caption of the function code box</translation>
    </message>
    <message>
        <source>功能码</source>
        <translation>Function code</translation>
    </message>
    <message>
        <source>读测量值时请求的 Modbus 功能码</source>
        <translation>The Modbus function code of a measurement read</translation>
    </message>
    <message>
        <source>起始地址框的标签</source>
        <translation>Caption of the start address box</translation>
    </message>
    <message>
        <source>起始地址</source>
        <translation>Start address</translation>
    </message>
    <message>
        <source>读测量值时请求的第一个寄存器</source>
        <translation>The first register a measurement read asks for</translation>
    </message>
    <message>
        <source>数据长度框的标签</source>
        <translation>Caption of the data length box</translation>
    </message>
    <message>
        <source>数据长度</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>读测量值时请求的寄存器个数，1 到 7</source>
        <translation>How many registers a measurement read asks for, 1 to 7</translation>
    </message>
    <message>
        <source>串口列表的标签</source>
        <translation>Caption of the port list</translation>
    </message>
    <message>
        <source>串口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>传感器所接的串口；打开列表时有设备的串口带绿点</source>
        <translation>The serial port the sensor is on; in the open list, ports with a device carry a green dot</translation>
    </message>
    <message>
        <source>波特率列表的标签</source>
        <translation>Caption of the rate list</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>串口的波特率</source>
        <translation>The serial port&apos;s baud rate</translation>
    </message>
    <message>
        <source>保存串口和波特率，并按它们打开串口</source>
        <translation>Save port and baud rate, and open the port with them</translation>
    </message>
    <message>
        <source>测量值面板</source>
        <translation>Measurement panel</translation>
    </message>
    <message>
        <source>pH 值、电极电压和 AD 值</source>
        <translation>pH, electrode voltage and AD value</translation>
    </message>
    <message>
        <source>pH 值框的标签</source>
        <translation>Caption of the pH box</translation>
    </message>
    <message>
        <source>pH 值</source>
        <translation>pH value</translation>
    </message>
    <message>
        <source>最近读到的 pH 值</source>
        <translation>The latest pH read</translation>
    </message>
    <message>
        <source>pH 值的单位</source>
        <translation>Unit of the pH value</translation>
    </message>
    <message>
        <source>电压框的标签</source>
        <translation>Caption of the voltage box</translation>
    </message>
    <message>
        <source>电压 (mV)</source>
        <translation>Voltage (mV)</translation>
    </message>
    <message>
        <source>最近读到的电极电压，单位 mV</source>
        <translation>The latest electrode voltage read, in mV</translation>
    </message>
    <message>
        <source>电压的单位</source>
        <translation>Unit of the voltage</translation>
    </message>
    <message>
        <source>AD 值框的标签</source>
        <translation>Caption of the AD value box</translation>
    </message>
    <message>
        <source>AD 值</source>
        <translation>AD</translation>
    </message>
    <message>
        <source>最近读到的原始 AD 值</source>
        <translation>The latest raw AD value read</translation>
    </message>
    <message>
        <source>第四值</source>
        <translation>Fourth value</translation>
    </message>
    <message>
        <source>第四个测量值，在面板可见区域之外</source>
        <translation>The fourth measurement, outside the panel&apos;s visible area</translation>
    </message>
    <message>
        <source>第四值的标签，在面板可见区域之外</source>
        <translation>Caption of the fourth value, outside the panel&apos;s visible area</translation>
    </message>
    <message>
        <source>第四值的单位</source>
        <translation>Unit of the fourth value</translation>
    </message>
    <message>
        <source>第四值的单位，在面板可见区域之外</source>
        <translation>Unit of the fourth value, outside the panel&apos;s visible area</translation>
    </message>
    <message>
        <source>状态指示灯</source>
        <translation>Status lamp</translation>
    </message>
    <message>
        <source>红：未连接或无应答；黄：等待应答；绿：收到应答</source>
        <translation>Red: not connected or no reply; yellow: waiting for a reply; green: a reply came</translation>
    </message>
    <message>
        <source>通讯事件数</source>
        <translation>Communication events</translation>
    </message>
    <message>
        <source>误码率：收到应答的通讯事件计数</source>
        <translation>Error rate: the count of communication events with a reply</translation>
    </message>
    <message>
        <source>轮询次数</source>
        <translation>Polls</translation>
    </message>
    <message>
        <source>测试统计：循环读取的轮询次数</source>
        <translation>Test count: the polls of cyclic reading</translation>
    </message>
    <message>
        <source>标定参数第一行的名称</source>
        <translation>Name of the first calibration row</translation>
    </message>
    <message>
        <source>量程缩放系数</source>
        <translation>Range scaling</translation>
    </message>
    <message>
        <source>要写入或刚读出的量程缩放系数</source>
        <translation>The range scaling coefficient to write, or as just read</translation>
    </message>
    <message>
        <source>读出量程缩放系数</source>
        <translation>Read range scaling coefficient</translation>
    </message>
    <message>
        <source>从传感器读出量程缩放系数</source>
        <translation>Read the range scaling coefficient from the sensor</translation>
    </message>
    <message>
        <source>写入量程缩放系数</source>
        <translation>Write range scaling coefficient</translation>
    </message>
    <message>
        <source>把框中的量程缩放系数写入传感器</source>
        <translation>Write the range scaling coefficient in the box to the sensor</translation>
    </message>
    <message>
        <source>量程缩放系数的取值范围</source>
        <translation>Range of the range scaling coefficient</translation>
    </message>
    <message>
        <source>标定参数第二行的名称</source>
        <translation>Name of the second calibration row</translation>
    </message>
    <message>
        <source>中性偏移量</source>
        <translation>Neutral offset</translation>
    </message>
    <message>
        <source>要写入或刚读出的中性偏移量</source>
        <translation>The neutral offset to write, or as just read</translation>
    </message>
    <message>
        <source>读出中性偏移量</source>
        <translation>Read neutral offset</translation>
    </message>
    <message>
        <source>从传感器读出中性偏移量</source>
        <translation>Read the neutral offset from the sensor</translation>
    </message>
    <message>
        <source>设置中性偏移量</source>
        <translation>Set neutral offset</translation>
    </message>
    <message>
        <source>把框中的中性偏移量写入传感器</source>
        <translation>Write the neutral offset in the box to the sensor</translation>
    </message>
    <message>
        <source>中性偏移量的取值范围</source>
        <translation>Range of the neutral offset</translation>
    </message>
    <message>
        <source>标定参数第三行的名称（不显示）</source>
        <translation>Name of the third calibration row (not shown)</translation>
    </message>
    <message>
        <source>碱性量程缩放系数</source>
        <translation>Alkaline scaling</translation>
    </message>
    <message>
        <source>碱性量程缩放系数（不显示）</source>
        <translation>Alkaline range scaling coefficient (not shown)</translation>
    </message>
    <message>
        <source>读出碱性量程缩放系数</source>
        <translation>Read alkaline range scaling coefficient</translation>
    </message>
    <message>
        <source>从传感器读出碱性量程缩放系数（不显示）</source>
        <translation>Read the alkaline range scaling coefficient from the sensor (not shown)</translation>
    </message>
    <message>
        <source>设置碱性量程缩放系数</source>
        <translation>Set alkaline range scaling coefficient</translation>
    </message>
    <message>
        <source>把碱性量程缩放系数写入传感器（不显示）</source>
        <translation>Write the alkaline range scaling coefficient to the sensor (not shown)</translation>
    </message>
    <message>
        <source>碱性量程缩放系数的取值范围（不显示）</source>
        <translation>Range of the alkaline range scaling coefficient (not shown)</translation>
    </message>
    <message>
        <source>定时时长框的标签</source>
        <translation>Caption of the interval box</translation>
    </message>
    <message>
        <source>定时时长 (ms)</source>
        <translation>Poll interval (ms)</translation>
    </message>
    <message>
        <source>循环读取的间隔，单位毫秒</source>
        <translation>The interval of cyclic reading, in milliseconds</translation>
    </message>
    <message>
        <source>读一次测量值</source>
        <translation>Read the measurement once</translation>
    </message>
    <message>
        <source>按定时时长循环读取测量值</source>
        <translation>Read the measurement cyclically at the interval</translation>
    </message>
    <message>
        <source>停止循环读取</source>
        <translation>Stop cyclic reading</translation>
    </message>
    <message>
        <source>将地址</source>
        <translation>Change address</translation>
    </message>
    <message>
        <source>地址修改：从当前地址改为新地址</source>
        <translation>Address change: from the current address to the new one</translation>
    </message>
    <message>
        <source>当前地址</source>
        <translation>Current address</translation>
    </message>
    <message>
        <source>传感器现在的地址</source>
        <translation>The sensor&apos;s address now</translation>
    </message>
    <message>
        <source>新地址</source>
        <translation>New address</translation>
    </message>
    <message>
        <source>要改成的地址</source>
        <translation>The address to change to</translation>
    </message>
    <message>
        <source>执行地址修改</source>
        <translation>Execute address change</translation>
    </message>
    <message>
        <source>把传感器的地址从当前地址改为新地址</source>
        <translation>Change the sensor&apos;s address from the current one to the new one</translation>
    </message>
    <message>
        <source>查询传感器现在的地址</source>
        <translation>Ask the sensor for its address</translation>
    </message>
    <message>
        <source>地址的取值范围</source>
        <translation>Range of the address</translation>
    </message>
    <message>
        <source>发送命令框的标签</source>
        <translation>Caption of the sent command box</translation>
    </message>
    <message>
        <source>发送命令</source>
        <translation>Sent command</translation>
    </message>
    <message>
        <source>最近发送的请求帧，十六进制</source>
        <translation>The latest request frame sent, in hex</translation>
    </message>
    <message>
        <source>接收命令框的标签</source>
        <translation>Caption of the received command box</translation>
    </message>
    <message>
        <source>接收命令</source>
        <translation>Received command</translation>
    </message>
    <message>
        <source>最近收到的字节，十六进制</source>
        <translation>The latest bytes received, in hex</translation>
    </message>
    <message>
        <source>状态栏</source>
        <translation>Status line</translation>
    </message>
    <message>
        <source>最近一次操作的结果和连接的状态</source>
        <translation>The result of the latest operation and the state of the link</translation>
    </message>
    <message>
        <source>通讯记录、查找传感器、趋势、电极检查、调试记录和语言</source>
        <translation>Traffic, sensor finder, trend, electrode check, commissioning record and language</translation>
    </message>
    <message>
        <source>红灯</source>
        <translation>Red lamp</translation>
    </message>
    <message>
        <source>尚未通讯，或请求时串口未打开</source>
        <translation>no exchange yet, or the port was closed at a request</translation>
    </message>
    <message>
        <source>黄灯</source>
        <translation>Yellow lamp</translation>
    </message>
    <message>
        <source>请求已发出，等待应答</source>
        <translation>request sent, waiting for the reply</translation>
    </message>
    <message>
        <source>绿灯</source>
        <translation>Green lamp</translation>
    </message>
    <message>
        <source>收到应答，或写入帧已发出</source>
        <translation>reply received, or a write frame sent</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>Causes</name>
    <message>
        <source>串口未打开</source>
        <translation>the serial port is closed</translation>
    </message>
    <message>
        <source>没有可查找的波特率或地址</source>
        <translation>no rate or address to search</translation>
    </message>
    <message>
        <source>%1 不接受 %2 波特 8N1</source>
        <translation>%1 does not take %2 baud at 8N1</translation>
    </message>
    <message>
        <source>%1 不接受 %2 波特</source>
        <translation>%1 does not take the rate %2 baud</translation>
    </message>
    <message>
        <source>%1 不接受 %2</source>
        <translation>%1 refuses %2</translation>
    </message>
    <message>
        <source>%1 没有波特率（网络连接）</source>
        <translation>%1 has no line rate (a network connection)</translation>
    </message>
    <message>
        <source>%1 没有对应的设备</source>
        <translation>%1 stands for no device</translation>
    </message>
    <message>
        <source>无法打开 %1：%2</source>
        <translation>cannot open %1: %2</translation>
    </message>
    <message>
        <source>%1 已断开：%2</source>
        <translation>%1 went away: %2</translation>
    </message>
    <message>
        <source>没有这个设备</source>
        <translation>no such device</translation>
    </message>
    <message>
        <source>被拒绝</source>
        <translation>refused</translation>
    </message>
    <message>
        <source>另一个请求尚未完成</source>
        <translation>another request is still running</translation>
    </message>
    <message>
        <source>无法写入 %1</source>
        <translation>cannot write to %1</translation>
    </message>
    <message>
        <source>设备已拔出</source>
        <translation>device removed</translation>
    </message>
    <message>
        <source>线路已挂断</source>
        <translation>line hung up</translation>
    </message>
    <message>
        <source>连接已关闭</source>
        <translation>the connection was closed</translation>
    </message>
    <message>
        <source>%1 秒内未能连接</source>
        <translation>no connection within %1 s</translation>
    </message>
    <message>
        <source>%1，%2 秒后重试</source>
        <translation>%1, trying again in %2 s</translation>
    </message>
    <message>
        <source>TLS：服务器出示的证书不属于 %1（主机名检查未通过）</source>
        <translation>TLS: the certificate it showed is not for %1 (the host name check failed)</translation>
    </message>
    <message>
        <source>TLS：%1 出示的证书不是本机信任的 CA 签发的，或已过期（证书链检查未通过）</source>
        <translation>TLS: the certificate it showed for %1 is not signed by a CA this computer trusts, or has expired (the certificate chain check failed)</translation>
    </message>
    <message>
        <source>TLS：%1 出示的证书不是 %2 中的 CA 签发的，或已过期（证书链检查未通过）</source>
        <translation>TLS: the certificate it showed for %1 is not signed by a CA in %2, or has expired (the certificate chain check failed)</translation>
    </message>
    <message>
        <source>无法设置 TLS：%1</source>
        <translation>TLS cannot be set up: %1</translation>
    </message>
    <message>
        <source>无法读取 CA 证书文件 %1</source>
        <translation>cannot read the CA file %1</translation>
    </message>
    <message>
        <source>发往 %1 的消息未发出：%2</source>
        <translation>a message to %1 was not sent: %2</translation>
    </message>
    <message>
        <source>已在发布</source>
        <translation>already publishing</translation>
    </message>
    <message>
        <source>无法使用该 MQTT 用户名</source>
        <translation>the MQTT user name cannot be used</translation>
    </message>
    <message>
        <source>无法使用主题 %1：%2</source>
        <translation>the topic %1 cannot be used: %2</translation>
    </message>
    <message>
        <source>无法创建 MQTT 客户端：%1</source>
        <translation>no MQTT client could be made: %1</translation>
    </message>
    <message>
        <source>“%1”不是服务器地址（mqtt://主机:端口 或 mqtts://主机:端口）：%2</source>
        <translation>“%1” is not a broker address (mqtt://host:port or mqtts://host:port): %2</translation>
    </message>
    <message>
        <source>协议须为 mqtt 或 mqtts</source>
        <translation>the address must begin with mqtt:// or mqtts://</translation>
    </message>
    <message>
        <source>没有主机名</source>
        <translation>no host name</translation>
    </message>
    <message>
        <source>服务器地址不带路径</source>
        <translation>a broker address takes no path</translation>
    </message>
    <message>
        <source>服务器地址不带查询参数</source>
        <translation>a broker address takes no query</translation>
    </message>
    <message>
        <source>端口须在 1 到 65535 之间</source>
        <translation>the port must be 1 to 65535</translation>
    </message>
    <message>
        <source>无法解析（含有地址中不能有的字符，或端口不是数字）</source>
        <translation>it cannot be read (a character no address takes, or a port that is no number)</translation>
    </message>
    <message>
        <source>连接被拒绝</source>
        <translation>Connection refused</translation>
    </message>
    <message>
        <source>连接已断开</source>
        <translation>the connection was lost</translation>
    </message>
    <message>
        <source>尚未连接</source>
        <translation>not connected</translation>
    </message>
    <message>
        <source>与服务器通讯时出现网络协议错误</source>
        <translation>a network protocol error with the broker</translation>
    </message>
    <message>
        <source>TLS 出错</source>
        <translation>a TLS error</translation>
    </message>
    <message>
        <source>TLS 握手失败</source>
        <translation>the TLS handshake failed</translation>
    </message>
    <message>
        <source>找不到该主机名</source>
        <translation>host name not found</translation>
    </message>
    <message>
        <source>代理出错</source>
        <translation>proxy error</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>消息过大</source>
        <translation>message too large</translation>
    </message>
    <message>
        <source>授权失败</source>
        <translation>authorisation failed</translation>
    </message>
    <message>
        <source>访问控制列表拒绝访问</source>
        <translation>denied by the broker&apos;s access list</translation>
    </message>
    <message>
        <source>服务器拒绝连接：不接受该协议版本</source>
        <translation>refused by the broker: protocol version not accepted</translation>
    </message>
    <message>
        <source>服务器拒绝连接：客户端标识被拒绝</source>
        <translation>refused by the broker: client identifier rejected</translation>
    </message>
    <message>
        <source>服务器拒绝连接：服务器不可用</source>
        <translation>refused by the broker: broker unavailable</translation>
    </message>
    <message>
        <source>服务器拒绝连接：用户名或密码错误</source>
        <translation>refused by the broker: wrong user name or password</translation>
    </message>
    <message>
        <source>服务器拒绝连接：未获授权</source>
        <translation>refused by the broker: not authorised</translation>
    </message>
    <message>
        <source>服务器拒绝连接：原因不明</source>
        <translation>refused by the broker: no reason given</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>Connection timed out</translation>
    </message>
    <message>
        <source>无法到达主机</source>
        <translation>No route to host</translation>
    </message>
    <message>
        <source>网络不可达</source>
        <translation>Network is unreachable</translation>
    </message>
    <message>
        <source>网络已断开</source>
        <translation>Network is down</translation>
    </message>
    <message>
        <source>主机未开机</source>
        <translation>Host is down</translation>
    </message>
    <message>
        <source>连接被对方重置</source>
        <translation>Connection reset by peer</translation>
    </message>
    <message>
        <source>连接被中止</source>
        <translation>Connection aborted</translation>
    </message>
    <message>
        <source>连接已断开（EPIPE）</source>
        <translation>Broken pipe (EPIPE)</translation>
    </message>
    <message>
        <source>无法使用所需的地址</source>
        <translation>Cannot assign the address asked for</translation>
    </message>
    <message>
        <source>没有这个文件或设备</source>
        <translation>No such file or device</translation>
    </message>
    <message>
        <source>没有这个设备或地址</source>
        <translation>No such device or address</translation>
    </message>
    <message>
        <source>没有权限</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>不允许的操作</source>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>设备正忙</source>
        <translation>Device busy</translation>
    </message>
    <message>
        <source>输入输出错误</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>资源暂时不可用</source>
        <translation>Resource temporarily unavailable</translation>
    </message>
    <message>
        <source>参数无效</source>
        <translation>Invalid argument</translation>
    </message>
    <message>
        <source>不是终端设备（ENOTTY）</source>
        <translation>Not a terminal (ENOTTY)</translation>
    </message>
    <message>
        <source>协议错误</source>
        <translation>Protocol error</translation>
    </message>
    <message>
        <source>应答正确</source>
        <translation>Reply correct</translation>
    </message>
    <message>
        <source>CRC 错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>其他地址的应答</source>
        <translation>reply from another address</translation>
    </message>
    <message>
        <source>功能码不符</source>
        <translation>function code differs</translation>
    </message>
    <message>
        <source>异常应答 %1</source>
        <translation>exception reply %1</translation>
    </message>
    <message>
        <source>应答过短</source>
        <translation>reply too short</translation>
    </message>
    <message>
        <source>应答过长</source>
        <translation>reply too long</translation>
    </message>
    <message>
        <source>应答前有多余字节</source>
        <translation>extra bytes before the reply</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>应答已丢弃：事务号不属于本次请求</source>
        <translation>reply dropped: a transaction not asked for</translation>
    </message>
    <message>
        <source>应答已丢弃：不是 Modbus TCP 报文</source>
        <translation>reply dropped: not Modbus TCP</translation>
    </message>
    <message>
        <source>应答已丢弃：报文长度无效</source>
        <translation>reply dropped: invalid length</translation>
    </message>
    <message>
        <source>应答已丢弃（%1）</source>
        <translation>reply dropped (%1)</translation>
    </message>
    <message>
        <source>应答与请求不符</source>
        <translation>reply does not match the request</translation>
    </message>
    <message>
        <source>串口出错</source>
        <translation>port error</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>系统错误 %1</source>
        <translation>system error %1</translation>
    </message>
</context>
<context>
    <name>Commissioning</name>
    <message>
        <source>%1 不是调试会话日志</source>
        <translation>%1 is not a session journal</translation>
    </message>
    <message>
        <source>会话日志文件夹 %1 不可用：%2</source>
        <translation>The session journal folder %1 cannot be used: %2</translation>
    </message>
    <message>
        <source>无法读取日志文件 %1：%2</source>
        <translation>Cannot read the journal %1: %2</translation>
    </message>
</context>
<context>
    <name>Files</name>
    <message>
        <source>磁盘已满（ENOSPC）</source>
        <translation>the disk is full (ENOSPC)</translation>
    </message>
    <message>
        <source>已超出磁盘配额（EDQUOT）</source>
        <translation>the disk quota is used up (EDQUOT)</translation>
    </message>
    <message>
        <source>文件已达系统允许的最大大小（EFBIG）</source>
        <translation>the file has reached the largest size allowed (EFBIG)</translation>
    </message>
    <message>
        <source>磁盘为只读（EROFS）</source>
        <translation>the disk is read-only (EROFS)</translation>
    </message>
    <message>
        <source>磁盘读写出错（EIO）</source>
        <translation>the disk failed to read or write (EIO)</translation>
    </message>
    <message>
        <source>不是普通文件（套接字或其他特殊文件），未打开</source>
        <translation>not a regular file (a socket or other special file), not opened</translation>
    </message>
    <message>
        <source>是命名管道（FIFO）而不是普通文件，未打开</source>
        <translation>a named pipe (FIFO), not a regular file, not opened</translation>
    </message>
    <message>
        <source>是设备而不是普通文件，未打开</source>
        <translation>a device, not a regular file, not opened</translation>
    </message>
    <message>
        <source>是文件夹而不是文件</source>
        <translation>a folder, not a file</translation>
    </message>
    <message>
        <source>文件过大，未读取</source>
        <translation>too large, not read</translation>
    </message>
    <message>
        <source>是符号链接，为安全起见未使用</source>
        <translation>a symbolic link, not used for safety</translation>
    </message>
</context>
<context>
    <name>Layout</name>
    <message>
        <source>MODBUS设置</source>
        <translation>Modbus settings</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Port settings</translation>
    </message>
    <message>
        <source>观察窗</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>运行状态指示</source>
        <translation>Link status</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>数据查询操作</source>
        <translation>Data query</translation>
    </message>
    <message>
        <source>设备地址修改操作</source>
        <translation>Device address</translation>
    </message>
    <message>
        <source>二次开发命令观察窗口</source>
        <translation>Command monitor</translation>
    </message>
    <message>
        <source>phcom · pH 传感器 Modbus RTU 调试工具 · 开源项目</source>
        <translation>phcom · pH sensor Modbus RTU tool · open source</translation>
    </message>
    <message>
        <source>设备地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>功 能 码</source>
        <translation>Func.</translation>
    </message>
    <message>
        <source>超始地址</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>数据长度</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>串口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>保存设置</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>酸碱度</source>
        <translation>pH:</translation>
    </message>
    <message>
        <source>电  压</source>
        <translation>Volts</translation>
    </message>
    <message>
        <source>AD 值</source>
        <translation>AD</translation>
    </message>
    <message>
        <source>气     压</source>
        <translation>Pressure</translation>
    </message>
    <message>
        <source>误码率</source>
        <translation>Error rate</translation>
    </message>
    <message>
        <source>测试统计</source>
        <translation>Test count</translation>
    </message>
    <message>
        <source>量程缩放系数</source>
        <translation>Range scaling</translation>
    </message>
    <message>
        <source>读出</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>值范围为：0.2000-5.0000</source>
        <translation>Range: 0.2000-5.0000</translation>
    </message>
    <message>
        <source>中性偏移量</source>
        <translation>Neutral offset</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>值范围为：0-250，默认为0</source>
        <translation>Range: 0-250, default 0</translation>
    </message>
    <message>
        <source>碱性量程缩放系数</source>
        <translation>Alkaline scaling</translation>
    </message>
    <message>
        <source>值范围为：1,2,4,8,默认值为1，量程=20万/放大倍数</source>
        <translation>Range: 1, 2, 4, 8, default 1; span = 200000 / gain</translation>
    </message>
    <message>
        <source>定时时长(ms)</source>
        <translation>Interval (ms)</translation>
    </message>
    <message>
        <source>单次</source>
        <translation>Once</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Cyclic</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>将地址     </source>
        <translation>From</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>读地址</source>
        <translation>Read addr.</translation>
    </message>
    <message>
        <source>地址值范围为：1-250</source>
        <translation>Address range: 1-250</translation>
    </message>
    <message>
        <source>发送命令:</source>
        <translation>Sent:</translation>
    </message>
    <message>
        <source>接收命令:</source>
        <translation>Received:</translation>
    </message>
    <message>
        <source>数据采集通讯状态指示</source>
        <translation>Data acquisition link status</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>phcom pH 传感器调试工具</source>
        <translation>phcom pH sensor tool</translation>
    </message>
    <message>
        <source>KRVO系统出错提示</source>
        <translation>KRVO system error</translation>
    </message>
    <message>
        <source>系统信息</source>
        <translation>System information</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>System notice</translation>
    </message>
    <message>
        <source>打开串口出错，请确定串口是否已被占用</source>
        <translation>Cannot open the serial port; check whether another program holds it</translation>
    </message>
    <message>
        <source>请检查串口端口,串口端口%1无法打开!</source>
        <translation>Check the serial port: port %1 cannot be opened!</translation>
    </message>
    <message>
        <source>请选择端口</source>
        <translation>Please choose a port</translation>
    </message>
    <message>
        <source>所选的串行端口已被其他设备所使用!</source>
        <translation>The serial port chosen is in use by another device!</translation>
    </message>
    <message>
        <source>串口设置保存成功</source>
        <translation>Serial port settings saved</translation>
    </message>
    <message>
        <source>串口设置保存成功，但串口端口%1无法打开!</source>
        <translation>Serial port settings saved, but port %1 cannot be opened!</translation>
    </message>
    <message>
        <source>串口设置保存失败: %1</source>
        <translation>Serial port settings not saved: %1</translation>
    </message>
    <message>
        <source>%1: 无此设备 (no device)</source>
        <translation>%1: no device</translation>
    </message>
    <message>
        <source>你输入的设备地址格式有误!</source>
        <translation>The device address you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的功能码格式有误!</source>
        <translation>The function code you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的数据长度格式有误!</source>
        <translation>The data length you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的起始地址格式有误!</source>
        <translation>The start address you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的数据长度格式有误,正确的值应该为1-7!</source>
        <translation>The data length you entered is not valid; it must be 1 to 7!</translation>
    </message>
    <message>
        <source>你输入的定时时长格式有误，应该为数字，值范围为100-60000!</source>
        <translation>The interval you entered is not valid; it must be a number from 100 to 60000!</translation>
    </message>
    <message>
        <source>你输入的定时时长格式有误，应该为数字，值范围为50-60000!</source>
        <translation>The interval you entered is not valid; it must be a number from 50 to 60000!</translation>
    </message>
    <message>
        <source>你输入的值有误!</source>
        <translation>The value you entered is not valid!</translation>
    </message>
    <message>
        <source>输入的值 %1 超出范围 %2。</source>
        <translation>The value %1 lies outside the range %2.</translation>
    </message>
    <message>
        <source>中性偏移量只能为整数，写入的将是 %1。</source>
        <translation>The neutral offset can only be a whole number; %1 will be written.</translation>
    </message>
    <message>
        <source>确定要写入吗？</source>
        <translation>Write it?</translation>
    </message>
    <message>
        <source>你输入的原设备地址格式有误!</source>
        <translation>The current device address you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的目标设备地址格式有误!</source>
        <translation>The new device address you entered is not valid!</translation>
    </message>
    <message>
        <source>请指定正确的设备地址，正确值范围为1-35</source>
        <translation>Please give a valid device address, from 1 to 35</translation>
    </message>
    <message>
        <source>请指定正确的设备地址，正确值范围为1-35!</source>
        <translation>Please give a valid device address, from 1 to 35!</translation>
    </message>
    <message>
        <source>串口设置文件 %1 已损坏（%2），未使用。
请选择端口和波特率，然后点击保存，以重写该文件。</source>
        <translation>The serial settings file %1 is damaged (%2) and was not used.
Choose the port and the rate, then click Save to write the file again.</translation>
    </message>
</context>
<context>
    <name>MqttHook</name>
    <message>
        <source>the MQTT broker at %1 refused user &apos;%2&apos;: %3</source>
        <translation>the MQTT broker at %1 refused user &apos;%2&apos;: %3</translation>
    </message>
    <message>
        <source>the MQTT broker at %1 is not there yet (%2): the readings wait for it</source>
        <translation>the MQTT broker at %1 is not there yet (%2): the readings wait for it</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>mqtt %1: %2 readings published, %3 delivered; %4 queued while the broker was away, %5 sent late, %6 dropped (queue of %7), %8 not sent</source>
        <translation>mqtt %1: %2 readings published, %3 delivered; %4 queued while the broker was away, %5 sent late, %6 dropped (queue of %7), %8 not sent</translation>
    </message>
</context>
<context>
    <name>Record</name>
    <message>
        <source>量程缩放系数</source>
        <translation>Range scaling</translation>
    </message>
    <message>
        <source>中性偏移量</source>
        <translation>Neutral offset</translation>
    </message>
    <message>
        <source>碱性量程缩放系数</source>
        <translation>Alkaline scaling</translation>
    </message>
    <message>
        <source>设备地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>已确认</source>
        <translation>Confirmed</translation>
    </message>
    <message>
        <source>应答不符</source>
        <translation>Reply mismatch</translation>
    </message>
    <message>
        <source>异常应答</source>
        <translation>Exception reply</translation>
    </message>
    <message>
        <source>CRC 错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>地址不符</source>
        <translation>Wrong address</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>未发送（串口未打开）</source>
        <translation>Not sent (port closed)</translation>
    </message>
    <message>
        <source>应答不完整</source>
        <translation>Incomplete reply</translation>
    </message>
    <message>
        <source>良好</source>
        <translation>Good</translation>
    </message>
    <message>
        <source>需清洗或检查</source>
        <translation>Clean or check</translation>
    </message>
    <message>
        <source>需更换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>至少需要两种缓冲液</source>
        <translation>At least two buffers are needed</translation>
    </message>
    <message>
        <source>读数或温度不是有效数字</source>
        <translation>A reading or the temperature is not a valid number</translation>
    </message>
    <message>
        <source>缓冲液的 pH 须在 0 至 14 之间</source>
        <translation>A buffer&apos;s pH must lie from 0 to 14</translation>
    </message>
    <message>
        <source>两种缓冲液的 pH 相同</source>
        <translation>Two buffers have the same pH</translation>
    </message>
    <message>
        <source>缓冲液的 pH 相差不足 1</source>
        <translation>The buffers&apos; pH differ by less than 1</translation>
    </message>
    <message>
        <source>温度须在 0 至 100 °C 之间</source>
        <translation>The temperature must lie from 0 to 100 °C</translation>
    </message>
    <message>
        <source>默认值，可调整</source>
        <translation>defaults, adjustable</translation>
    </message>
    <message>
        <source>已调整</source>
        <translation>adjusted</translation>
    </message>
    <message>
        <source>判定阈值（%1）：良好 斜率 %2–%3 %、|零点| ≤ %4 mV；需更换 斜率 &lt; %5 % 或 |零点| &gt; %6 mV；其余需清洗或检查。</source>
        <translation>Thresholds (%1): good: slope %2–%3 % and |zero| ≤ %4 mV; replace: slope &lt; %5 % or |zero| &gt; %6 mV; otherwise clean or check.</translation>
    </message>
    <message>
        <source>—</source>
        <translation>—</translation>
    </message>
    <message>
        <source>%1（未修改）</source>
        <translation>%1 (unchanged)</translation>
    </message>
    <message>
        <source>%1 → %2（已修改）</source>
        <translation>%1 → %2 (changed)</translation>
    </message>
    <message>
        <source>未正常结束（由日志恢复）</source>
        <translation>Not ended normally (recovered from the journal)</translation>
    </message>
    <message>
        <source>概况</source>
        <translation>Summary</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>Ended</translation>
    </message>
    <message>
        <source>工具版本</source>
        <translation>Tool version</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>未读出</source>
        <translation>Not read</translation>
    </message>
    <message>
        <source>已修改</source>
        <translation>Changed</translation>
    </message>
    <message>
        <source>校准参数</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>开始时读出</source>
        <translation>Read at start</translation>
    </message>
    <message>
        <source>结束时读出</source>
        <translation>Read at end</translation>
    </message>
    <message>
        <source>变化</source>
        <translation>Difference</translation>
    </message>
    <message>
        <source>写入记录</source>
        <translation>Writes</translation>
    </message>
    <message>
        <source>本次未写入。</source>
        <translation>Nothing was written in this session.</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>写入值</source>
        <translation>Value written</translation>
    </message>
    <message>
        <source>寄存器值</source>
        <translation>Register value</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>第 %1 次检查&#x3000;%2&#x3000;温度 %3 °C</source>
        <translation>Check %1&#x3000;%2&#x3000;at %3 °C</translation>
    </message>
    <message>
        <source>未稳定即接受</source>
        <translation>Accepted before stable</translation>
    </message>
    <message>
        <source>稳定</source>
        <translation>Stable</translation>
    </message>
    <message>
        <source>缓冲液 pH</source>
        <translation>Buffer pH</translation>
    </message>
    <message>
        <source>电极电压 (mV)</source>
        <translation>Electrode voltage (mV)</translation>
    </message>
    <message>
        <source>读数</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>斜率</source>
        <translation>Slope</translation>
    </message>
    <message>
        <source>理论斜率</source>
        <translation>Theoretical slope</translation>
    </message>
    <message>
        <source>斜率百分比</source>
        <translation>Slope %</translation>
    </message>
    <message>
        <source>零点（pH 7）</source>
        <translation>Zero (pH 7)</translation>
    </message>
    <message>
        <source>最大偏差</source>
        <translation>Largest deviation</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>无法计算：%1</source>
        <translation>Cannot compute: %1</translation>
    </message>
    <message>
        <source>电压读数以 %1 mV 为零点（传感器前端偏置），计算前已扣除。</source>
        <translation>Voltage readings count from %1 mV (the sensor&apos;s front-end bias), taken off before computing.</translation>
    </message>
    <message>
        <source>电极检查</source>
        <translation>Electrode check</translation>
    </message>
    <message>
        <source>本次未做电极检查。</source>
        <translation>No electrode check in this session.</translation>
    </message>
    <message>
        <source>通信统计</source>
        <translation>Line statistics</translation>
    </message>
    <message>
        <source>无统计数据。</source>
        <translation>No statistics.</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Requests</translation>
    </message>
    <message>
        <source>有效应答</source>
        <translation>Valid replies</translation>
    </message>
    <message>
        <source>线路错误</source>
        <translation>Line errors</translation>
    </message>
    <message>
        <source>应答时间中位数</source>
        <translation>Median response time</translation>
    </message>
    <message>
        <source>应答时间最大值</source>
        <translation>Longest response time</translation>
    </message>
    <message>
        <source>趋势图</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>未附趋势图。</source>
        <translation>No trend attached.</translation>
    </message>
    <message>
        <source>pH 传感器调试记录</source>
        <translation>pH sensor commissioning record</translation>
    </message>
    <message>
        <source>本记录由 phcom %1 生成。</source>
        <translation>Made by phcom %1.</translation>
    </message>
    <message>
        <source>会话日志止于 %1（第 %2 行）：会话未正常结束（程序中止或磁盘已满），此后的内容未记入本记录。</source>
        <translation>The session journal ends at %1 (line %2): the session did not end normally (the program stopped or the disk was full), and nothing after that is in this record.</translation>
    </message>
    <message>
        <source>日志中以下行无法读取，已略过：第 %1 行。</source>
        <translation>These lines of the journal could not be read and were passed over: line %1.</translation>
    </message>
    <message>
        <source>传感器与现场</source>
        <translation>Sensor and site</translation>
    </message>
    <message>
        <source>传感器型号</source>
        <translation>Sensor model</translation>
    </message>
    <message>
        <source>序列号/位号</source>
        <translation>Serial number / tag</translation>
    </message>
    <message>
        <source>客户</source>
        <translation>Customer</translation>
    </message>
    <message>
        <source>现场</source>
        <translation>Site</translation>
    </message>
    <message>
        <source>调试人员</source>
        <translation>Technician</translation>
    </message>
    <message>
        <source>链路中断</source>
        <translation>link lost</translation>
    </message>
    <message>
        <source>链路恢复</source>
        <translation>link back</translation>
    </message>
    <message>
        <source>链路事件</source>
        <translation>Link events</translation>
    </message>
    <message>
        <source>事件内容</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Cause</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>调试人员签字</source>
        <translation>Technician signature</translation>
    </message>
    <message>
        <source>客户签字</source>
        <translation>Customer signature</translation>
    </message>
    <message>
        <source>回读</source>
        <translation>Read back</translation>
    </message>
    <message>
        <source>批号</source>
        <translation>Lot</translation>
    </message>
</context>
<context>
    <name>Recorder</name>
    <message>
        <source>这不是 phcom 的记录文件。</source>
        <translation>This is not a phcom recording.</translation>
    </message>
    <message>
        <source>无法读取记录文件 %1：%2</source>
        <translation>Cannot read the recording %1: %2</translation>
    </message>
    <message>
        <source>%1 不是 phcom 的同类记录文件，未写入，请另选文件。</source>
        <translation>%1 is not a phcom recording of this kind; nothing was written, choose another file.</translation>
    </message>
    <message>
        <source>无法打开记录文件 %1：%2</source>
        <translation>Cannot open the recording %1: %2</translation>
    </message>
    <message>
        <source>记录文件未打开。</source>
        <translation>The recording is not open.</translation>
    </message>
    <message>
        <source>写入记录文件 %1 失败：%2。记录已停止。</source>
        <translation>Writing the recording %1 failed: %2. Recording stopped.</translation>
    </message>
    <message>
        <source>记录文件 %1 已被删除或移走，记录已停止。</source>
        <translation>The recording %1 was deleted or moved; recording stopped.</translation>
    </message>
</context>
<context>
    <name>Records</name>
    <message>
        <source>检查少于 %1 次，无法估计</source>
        <translation>Fewer than %1 checks: no estimate</translation>
    </message>
    <message>
        <source>未测得斜率下降（%1 次检查，离散 ±%2 %）</source>
        <translation>No decline measured (%1 checks, spread ±%2 %)</translation>
    </message>
    <message>
        <source>估计斜率约于 %1 降至 %2 %（%3 次检查的最小二乘直线，每年 %4 %，离散 ±%5 %；仅为估计）</source>
        <translation>Estimate: the slope reaches %2 % about %1 (least-squares line through %3 checks, %4 % a year, spread ±%5 %; an estimate only)</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>记录库 %1 不是文件</source>
        <translation>The records library %1 is not a file</translation>
    </message>
    <message>
        <source>无法创建记录库的文件夹 %1</source>
        <translation>Cannot make the records library folder %1</translation>
    </message>
    <message>
        <source>没有 Qt 的 SQLite 驱动（Debian 软件包 libqt6sql6-sqlite）</source>
        <translation>Qt&apos;s SQLite driver is missing (Debian package libqt6sql6-sqlite)</translation>
    </message>
    <message>
        <source>无法打开记录库 %1</source>
        <translation>Cannot open the records library %1</translation>
    </message>
    <message>
        <source>%1 已损坏或不是记录库，未作改动</source>
        <translation>%1 is damaged or not a records library; left as it is</translation>
    </message>
    <message>
        <source>记录库 %1 的格式版本为 %2，比本工具（%3）新：请更新 phcom</source>
        <translation>The records library %1 has schema version %2, newer than this tool&apos;s (%3): update phcom</translation>
    </message>
    <message>
        <source>无法写入记录库 %1</source>
        <translation>Cannot write the records library %1</translation>
    </message>
    <message>
        <source>%1 不是 phcom 的记录库，未作改动</source>
        <translation>%1 is not phcom&apos;s records library; left as it is</translation>
    </message>
    <message>
        <source>无法写入记录库</source>
        <translation>Cannot write the records library</translation>
    </message>
    <message>
        <source>无法读取记录库</source>
        <translation>Cannot read the records library</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>no such file</translation>
    </message>
    <message>
        <source>%1 不是文件夹</source>
        <translation>%1 is not a folder</translation>
    </message>
    <message>
        <source>无法把旧的记录库 %1 改名保存，未作改动</source>
        <translation>Cannot keep the former library %1 under another name; nothing changed</translation>
    </message>
    <message>
        <source>调试记录已保存，但未能记入记录库：%1</source>
        <translation>The commissioning record is saved, but could not enter the records library: %1</translation>
    </message>
    <message>
        <source>团队记录库的地址应为 postgresql://用户@主机:端口/数据库</source>
        <translation>The team library is given as postgresql://user@host:port/database</translation>
    </message>
    <message>
        <source>地址中不可写密码：请用环境变量 PGPASSWORD 或 ~/.pgpass</source>
        <translation>No password in the address: use PGPASSWORD or ~/.pgpass</translation>
    </message>
    <message>
        <source>团队记录库的地址只接受 sslmode=%1</source>
        <translation>The team library address takes only sslmode=%1</translation>
    </message>
    <message>
        <source>没有 Qt 的 PostgreSQL 驱动（Debian 软件包 libqt6sql6-psql）</source>
        <translation>Qt&apos;s PostgreSQL driver is missing (Debian package libqt6sql6-psql)</translation>
    </message>
    <message>
        <source>无法连接团队记录库 %1：%2</source>
        <translation>Cannot connect to the team library %1: %2</translation>
    </message>
    <message>
        <source>团队记录库 %1：%2</source>
        <translation>Team library %1: %2</translation>
    </message>
    <message>
        <source>不是调试记录</source>
        <translation>not a commissioning record</translation>
    </message>
    <message>
        <source>调试记录已损坏（%1）</source>
        <translation>a damaged commissioning record (%1)</translation>
    </message>
</context>
<context>
    <name>Session</name>
    <message>
        <source>%1，%2 波特</source>
        <translation>%1, %2 baud</translation>
    </message>
    <message>
        <source>%1，地址 %2</source>
        <translation>%1, address %2</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>无法读取：%1</source>
        <translation>cannot be read: %1</translation>
    </message>
    <message>
        <source>内容不是“端口号,波特率”两个数字</source>
        <translation>it does not hold the two numbers “port,rate”</translation>
    </message>
    <message>
        <source>端口号 %1 无效（应从 1 起）</source>
        <translation>port number %1 is not a port (they start at 1)</translation>
    </message>
    <message>
        <source>波特率 %1 不是串口使用的速率</source>
        <translation>rate %1 is not a rate serial lines use</translation>
    </message>
</context>
<context>
    <name>Simulation</name>
    <message>
        <source> — 已连接虚拟传感器 (virtual sensor, COM%1)</source>
        <translation> — virtual sensor on COM%1</translation>
    </message>
</context>
<context>
    <name>Status</name>
    <message>
        <source>连续出现帧错误：波特率可能与传感器的不一致</source>
        <translation>Framing errors one after another: the baud rate may differ from the sensor&apos;s</translation>
    </message>
    <message>
        <source>非法功能码</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>server device failure</translation>
    </message>
    <message>
        <source>已确认，正在处理</source>
        <translation>acknowledged, processing</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>server device busy</translation>
    </message>
    <message>
        <source>存储奇偶校验错误</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <source>网关目标设备无响应</source>
        <translation>gateway target did not respond</translation>
    </message>
    <message>
        <source>未定义的异常</source>
        <translation>undefined exception</translation>
    </message>
    <message>
        <source>应答正确</source>
        <translation>Reply correct</translation>
    </message>
    <message>
        <source>应答CRC校验错误</source>
        <translation>Reply with a wrong CRC</translation>
    </message>
    <message>
        <source>应答来自其他地址 %1（应为 %2）</source>
        <translation>Reply from address %1 (expected %2)</translation>
    </message>
    <message>
        <source>应答功能码不符 %1（应为 %2）</source>
        <translation>Reply with function %1 (expected %2)</translation>
    </message>
    <message>
        <source>设备返回异常 %1：%2</source>
        <translation>Device answered exception %1: %2</translation>
    </message>
    <message>
        <source>应答过短：收到 %1 字节，应为 %2 字节</source>
        <translation>Reply too short: %1 bytes received, %2 expected</translation>
    </message>
    <message>
        <source>应答过长：收到 %1 字节，应为 %2 字节</source>
        <translation>Reply too long: %1 bytes received, %2 expected</translation>
    </message>
    <message>
        <source>应答前有 %1 个多余字节</source>
        <translation>%1 stray bytes before the reply</translation>
    </message>
    <message>
        <source>无应答（已等待 %1 ms）</source>
        <translation>No reply (waited %1 ms)</translation>
    </message>
    <message>
        <source>应答已丢弃：%1</source>
        <translation>Reply dropped: %1</translation>
    </message>
    <message>
        <source>事务号不属于本次请求</source>
        <translation>its transaction id is not this request&apos;s</translation>
    </message>
    <message>
        <source>不是 Modbus TCP 报文</source>
        <translation>not a Modbus TCP frame</translation>
    </message>
    <message>
        <source>报文长度无效</source>
        <translation>a length no frame has</translation>
    </message>
    <message>
        <source>%1，响应时间 %2 ms</source>
        <translation>%1, response time %2 ms</translation>
    </message>
    <message>
        <source>请求 %1，有效应答 %2，CRC错误 %3，地址不符 %4，异常 %5，其他错误 %6，无应答 %7，线路错误 %8，等待中跳过 %9
响应时间：中位数 %10 ms，最大 %11 ms</source>
        <translation>Requests %1, valid replies %2, CRC errors %3, wrong address %4, exceptions %5, other errors %6, no reply %7, line errors %8, skipped while waiting %9
Response time: median %10 ms, longest %11 ms</translation>
    </message>
    <message>
        <source>应答中没有有效的地址</source>
        <translation>no valid address in the reply</translation>
    </message>
    <message>
        <source>设备地址未更新：%1</source>
        <translation>Device address not updated: %1</translation>
    </message>
    <message>
        <source>写入未确认：无应答</source>
        <translation>Write not confirmed: no reply</translation>
    </message>
    <message>
        <source>参数已写入：%1</source>
        <translation>Parameter written: %1</translation>
    </message>
    <message>
        <source>写入未确认：应答为寄存器 %1 的值 %2（写入 %3）</source>
        <translation>Write not confirmed: the reply gives %2 for register %1 (written %3)</translation>
    </message>
    <message>
        <source>写入未确认：%1</source>
        <translation>Write not confirmed: %1</translation>
    </message>
    <message>
        <source>定时时长短于线路所需，等待应答时跳过本次查询；最短约 %1 ms</source>
        <translation>The interval is shorter than the line needs: a poll is skipped while a reply is awaited; at least about %1 ms</translation>
    </message>
    <message>
        <source>串口端口COM%1无法打开：</source>
        <translation>Port COM%1 cannot be opened: </translation>
    </message>
    <message>
        <source>没有对应的设备</source>
        <translation>no device stands for it</translation>
    </message>
    <message>
        <source>设备 %1 不存在</source>
        <translation>device %1 does not exist</translation>
    </message>
    <message>
        <source>%1 正被其他程序占用</source>
        <translation>%1 is in use by another program</translation>
    </message>
    <message>
        <source>没有访问 %1 的权限：当前用户不在 dialout 组。请执行 sudo usermod -aG dialout $USER，然后重新登录</source>
        <translation>no permission to open %1: this user is not in the group dialout. Run sudo usermod -aG dialout $USER, then log in again</translation>
    </message>
    <message>
        <source>没有访问 %1 的权限</source>
        <translation>no permission to open %1</translation>
    </message>
    <message>
        <source>%1 不接受设置 %2</source>
        <translation>%1 does not take the settings %2</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>串口端口COM%1已打开：%2，%3</source>
        <translation>Port COM%1 open: %2, %3</translation>
    </message>
    <message>
        <source>；连续出现帧错误：波特率可能与传感器的不一致</source>
        <translation>; framing errors one after another: the baud rate may differ from the sensor&apos;s</translation>
    </message>
    <message>
        <source>地址已改为 %1，已在新地址读到传感器</source>
        <translation>Address changed to %1; the sensor answered at the new address</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>the serial port is closed</translation>
    </message>
    <message>
        <source>地址已改为 %1，但传感器在新地址 %1 没有应答：%2</source>
        <translation>Address changed to %1, but the sensor did not answer at %1: %2</translation>
    </message>
    <message>
        <source>传感器无应答（连续 %1 次）</source>
        <translation>Sensor not answering (%1 in a row)</translation>
    </message>
    <message>
        <source>串口设备已断开：%1（%2）</source>
        <translation>Serial device gone: %1 (%2)</translation>
    </message>
    <message>
        <source>串口设备已恢复，已重新打开：%1</source>
        <translation>Serial device back, port opened again: %1</translation>
    </message>
    <message>
        <source>传感器恢复应答</source>
        <translation>Sensor answering again</translation>
    </message>
    <message>
        <source>串口已关闭</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>读出 %1 = %2</source>
        <translation>Read %1 = %2</translation>
    </message>
    <message>
        <source>会话日志已停止写入：%1。本次会话仍记在内存中，关闭窗口前请生成调试记录</source>
        <translation>The session journal stopped: %1. The session is still kept in memory; make the commissioning record before closing the window</translation>
    </message>
    <message>
        <source>串口已打开：%1，%2 波特</source>
        <translation>Port opened: %1, %2 baud</translation>
    </message>
</context>
<context>
    <name>Traffic</name>
    <message>
        <source>发送</source>
        <translation>TX</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>RX</translation>
    </message>
    <message>
        <source>多余</source>
        <translation>Extra</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Timeout</translation>
    </message>
    <message>
        <source>事件</source>
        <translation>event</translation>
    </message>
    <message>
        <source>读保持寄存器</source>
        <translation>read holding registers</translation>
    </message>
    <message>
        <source>读输入寄存器</source>
        <translation>read input registers</translation>
    </message>
    <message>
        <source>写单个寄存器</source>
        <translation>write single register</translation>
    </message>
    <message>
        <source>查询设备地址</source>
        <translation>sensor address query</translation>
    </message>
    <message>
        <source>未知功能</source>
        <translation>unknown function</translation>
    </message>
    <message>
        <source>pH</source>
        <translation>pH</translation>
    </message>
    <message>
        <source>电极电压</source>
        <translation>electrode voltage</translation>
    </message>
    <message>
        <source>AD 值</source>
        <translation>AD</translation>
    </message>
    <message>
        <source>第四值</source>
        <translation>Fourth value</translation>
    </message>
    <message>
        <source>量程缩放系数</source>
        <translation>Range scaling</translation>
    </message>
    <message>
        <source>中性偏移量</source>
        <translation>Neutral offset</translation>
    </message>
    <message>
        <source>碱性量程缩放系数</source>
        <translation>Alkaline scaling</translation>
    </message>
    <message>
        <source>设备地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>寄存器 %1</source>
        <translation>register %1</translation>
    </message>
    <message>
        <source>CRC</source>
        <translation>CRC</translation>
    </message>
    <message>
        <source>正确</source>
        <translation>right</translation>
    </message>
    <message>
        <source>错误（应为 %1）</source>
        <translation>wrong (should be %1)</translation>
    </message>
    <message>
        <source>地址查询（任一传感器应答）</source>
        <translation>address query (any sensor answers)</translation>
    </message>
    <message>
        <source>广播</source>
        <translation>broadcast</translation>
    </message>
    <message>
        <source>设备 %1</source>
        <translation>device %1</translation>
    </message>
    <message>
        <source>字节</source>
        <translation>bytes</translation>
    </message>
    <message>
        <source>不足一个请求帧（8 字节）</source>
        <translation>less than a request frame (8 bytes)</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>address</translation>
    </message>
    <message>
        <source>功能码</source>
        <translation>Function code</translation>
    </message>
    <message>
        <source>起始寄存器</source>
        <translation>start register</translation>
    </message>
    <message>
        <source>寄存器数</source>
        <translation>register count</translation>
    </message>
    <message>
        <source>%1 个</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>寄存器</source>
        <translation>register</translation>
    </message>
    <message>
        <source>写入值</source>
        <translation>Value written</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>data</translation>
    </message>
    <message>
        <source>帧前字节</source>
        <translation>bytes before the frame</translation>
    </message>
    <message>
        <source>%1 字节干扰，不属于应答</source>
        <translation>%1 bytes of noise, not of the reply</translation>
    </message>
    <message>
        <source>不完整：还缺 %1 字节</source>
        <translation>incomplete: %1 bytes missing</translation>
    </message>
    <message>
        <source>（请求的是 %1）</source>
        <translation> (asked: %1)</translation>
    </message>
    <message>
        <source>异常应答：%1</source>
        <translation>exception reply: %1</translation>
    </message>
    <message>
        <source>其余字节</source>
        <translation>other bytes</translation>
    </message>
    <message>
        <source>异常码</source>
        <translation>exception code</translation>
    </message>
    <message>
        <source>字节数</source>
        <translation>byte count</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>值</source>
        <translation>value</translation>
    </message>
    <message>
        <source>传感器地址</source>
        <translation>sensor address</translation>
    </message>
    <message>
        <source>帧后字节</source>
        <translation>bytes after the frame</translation>
    </message>
    <message>
        <source>%1 字节多余</source>
        <translation>%1 bytes too many</translation>
    </message>
    <message>
        <source>请求帧</source>
        <translation>request</translation>
    </message>
    <message>
        <source>正确应答</source>
        <translation>good reply</translation>
    </message>
    <message>
        <source>CRC 错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>其他地址</source>
        <translation>other address</translation>
    </message>
    <message>
        <source>异常应答</source>
        <translation>Exception reply</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>迟到或多余的字节</source>
        <translation>late or stray bytes</translation>
    </message>
    <message>
        <source>其他错误</source>
        <translation>other fault</translation>
    </message>
</context>
<context>
    <name>Trend</name>
    <message>
        <source>稳定</source>
        <translation>Stable</translation>
    </message>
    <message>
        <source>漂移</source>
        <translation>Drifting</translation>
    </message>
    <message>
        <source>数据不足</source>
        <translation>Few data</translation>
    </message>
    <message>
        <source>测量记录</source>
        <translation>Measurement recording</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Record to file</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>%1：%2（%3 点，覆盖 %4%）</source>
        <translation>%1: %2 (%3 points, %4% covered)</translation>
    </message>
    <message>
        <source>%1：%2（斜率 %3 %1/min，峰峰值 %4 %1）</source>
        <translation>%1: %2 (slope %3 %1/min, peak-to-peak %4 %1)</translation>
    </message>
    <message>
        <source>无数据</source>
        <translation>no data</translation>
    </message>
    <message>
        <source>传感器连续 %1 次无应答</source>
        <translation>no answer %1 times in a row</translation>
    </message>
    <message>
        <source>链路中断</source>
        <translation>link lost</translation>
    </message>
    <message>
        <source>链路中断：%1</source>
        <translation>link lost: %1</translation>
    </message>
    <message>
        <source>%1：%2（%3）</source>
        <translation>%1: %2 (%3)</translation>
    </message>
    <message>
        <source>%1：文件不存在</source>
        <translation>%1: no such file</translation>
    </message>
    <message>
        <source>曲线图库未能加载，趋势窗口不画曲线；统计、稳定判定与记录照常可用。

%1</source>
        <translation>The chart library could not be loaded: the trend window draws no chart; figures, stability verdicts and recording work as ever.

%1</translation>
    </message>
</context>
<context>
    <name>phcom</name>
    <message>
        <source>保存调试记录</source>
        <translation>Save commissioning record</translation>
    </message>
    <message>
        <source>网页 (*.html *.htm)</source>
        <translation>Web pages (*.html *.htm)</translation>
    </message>
    <message>
        <source>生成调试记录</source>
        <translation>Commissioning record</translation>
    </message>
    <message>
        <source>调试记录未能保存：%1</source>
        <translation>Commissioning record not saved: %1</translation>
    </message>
    <message>
        <source>电极检查...</source>
        <translation>Electrode check...</translation>
    </message>
    <message>
        <source>生成调试记录...</source>
        <translation>Commissioning record...</translation>
    </message>
    <message>
        <source>从日志生成记录...</source>
        <translation>Record from journal...</translation>
    </message>
    <message>
        <source>选择会话日志</source>
        <translation>Choose a session journal</translation>
    </message>
    <message>
        <source>会话日志 (*.jsonl);;所有文件 (*)</source>
        <translation>Session journals (*.jsonl);;All files (*)</translation>
    </message>
    <message>
        <source>从日志生成记录</source>
        <translation>Record from journal</translation>
    </message>
    <message>
        <source>会话日志已停止：%1</source>
        <translation>Session journal stopped: %1</translation>
    </message>
    <message>
        <source>调试记录已保存：
%1
%2

现在打开吗？</source>
        <translation>Commissioning record saved:
%1
%2

Open it now?</translation>
    </message>
    <message>
        <source>调试向导...</source>
        <translation>Commissioning guide...</translation>
    </message>
    <message>
        <source>调试向导</source>
        <translation>Commissioning guide</translation>
    </message>
    <message>
        <source>还没有保存的串口设置。调试向导可以一步步完成调试：找到传感器的波特率和地址并保存，读写校准参数，检查电极，最后生成调试记录。</source>
        <translation>No port settings are saved yet. The commissioning guide takes you through it step by step: find the sensor&apos;s baud rate and address and save them, read and write the calibration, check the electrode, and make the commissioning record.</translation>
    </message>
    <message>
        <source>启动时不再提示</source>
        <translation>Do not offer this at start-up again</translation>
    </message>
    <message>
        <source>打开调试向导</source>
        <translation>Open the commissioning guide</translation>
    </message>
    <message>
        <source>以后再说</source>
        <translation>Not now</translation>
    </message>
</context>
<context>
    <name>phcom-cli</name>
    <message>
        <source>nothing to search: no rate or address</source>
        <translation>nothing to search: no rate or address</translation>
    </message>
    <message>
        <source>the port is not open</source>
        <translation>the port is not open</translation>
    </message>
    <message>
        <source>%1 does not take %2</source>
        <translation>%1 does not take %2</translation>
    </message>
</context>
<context>
    <name>phcom::ElectrodeDialog</name>
    <message>
        <source>电极检查</source>
        <translation>Electrode check</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>检查设置</source>
        <translation>Check settings</translation>
    </message>
    <message>
        <source>可选常用缓冲液，也可输入其它 pH 值</source>
        <translation>Choose a common buffer or type another pH</translation>
    </message>
    <message>
        <source>电极电位为 0 mV 时传感器报告的电压（前端偏置），计算前从读数中扣除</source>
        <translation>The voltage the sensor reports at 0 mV electrode potential (front-end bias), taken off the readings before computing</translation>
    </message>
    <message>
        <source>电压读数稳定并保持这段时间后自动读取</source>
        <translation>The reading is taken once the voltage has stayed stable this long</translation>
    </message>
    <message>
        <source>恢复默认阈值</source>
        <translation>Default thresholds</translation>
    </message>
    <message>
        <source>缓冲液数量</source>
        <translation>Buffers</translation>
    </message>
    <message>
        <source>缓冲液 pH</source>
        <translation>Buffer pH</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>mV 零点</source>
        <translation>mV zero</translation>
    </message>
    <message>
        <source>稳定后保持</source>
        <translation>Stable for</translation>
    </message>
    <message>
        <source>良好</source>
        <translation>Good</translation>
    </message>
    <message>
        <source>斜率</source>
        <translation>Slope</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>且 |零点| ≤</source>
        <translation>and |zero| ≤</translation>
    </message>
    <message>
        <source>需更换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>斜率 &lt;</source>
        <translation>slope &lt;</translation>
    </message>
    <message>
        <source>或 |零点| &gt;</source>
        <translation>or |zero| &gt;</translation>
    </message>
    <message>
        <source>介于两者之间：需清洗或检查</source>
        <translation>In between: clean or check</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>电压</source>
        <translation>Potential</translation>
    </message>
    <message>
        <source>pH</source>
        <translation>pH</translation>
    </message>
    <message>
        <source>稳定性</source>
        <translation>Stability</translation>
    </message>
    <message>
        <source>开始检查</source>
        <translation>Start check</translation>
    </message>
    <message>
        <source>开始测量</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>提前接受</source>
        <translation>Accept now</translation>
    </message>
    <message>
        <source>不等读数稳定，立即取当前读数（记录中会注明）</source>
        <translation>Take the present reading without waiting for it to settle (the record says so)</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>读数 (mV)</source>
        <translation>Reading (mV)</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Take</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>缓冲液 %1 的 pH 不是有效数字。</source>
        <translation>The pH of buffer %1 is not a valid number.</translation>
    </message>
    <message>
        <source>请将电极放入缓冲液 pH %1</source>
        <translation>Put the electrode into the pH %1 buffer</translation>
    </message>
    <message>
        <source>第 %1 / %2 种缓冲液：冲洗并擦干电极后放入，然后点击“开始测量”。</source>
        <translation>Buffer %1 of %2: rinse and dry the electrode, put it in, then press “Measure”.</translation>
    </message>
    <message>
        <source>读数稳定并保持 %1 s 后自动读取；也可提前接受。</source>
        <translation>The reading is taken after %1 s of stability; or accept it now.</translation>
    </message>
    <message>
        <source>—</source>
        <translation>—</translation>
    </message>
    <message>
        <source>读数中没有电极电压：请在主窗口将数据长度设为 2 或以上。</source>
        <translation>The readings hold no electrode voltage: set the count to 2 or more in the main window.</translation>
    </message>
    <message>
        <source>稳定</source>
        <translation>Stable</translation>
    </message>
    <message>
        <source>漂移 %1 mV/min</source>
        <translation>Drifting %1 mV/min</translation>
    </message>
    <message>
        <source>等待稳定</source>
        <translation>Settling</translation>
    </message>
    <message>
        <source>已稳定 %1 / %2 s</source>
        <translation>Stable %1 / %2 s</translation>
    </message>
    <message>
        <source>未稳定即接受</source>
        <translation>Accepted before stable</translation>
    </message>
    <message>
        <source>检查完成</source>
        <translation>Check done</translation>
    </message>
    <message>
        <source>可将电极放回样品中。</source>
        <translation>The electrode can go back into the sample.</translation>
    </message>
    <message>
        <source>斜率 %1 mV/pH，为 %2 °C 时理论斜率 %3 mV/pH 的 %4 %
零点（pH 7）%5 mV</source>
        <translation>Slope %1 mV/pH, %4 % of the theoretical %3 mV/pH at %2 °C
Zero (pH 7) %5 mV</translation>
    </message>
    <message>
        <source>，最大偏差 %1 mV</source>
        <translation>, largest deviation %1 mV</translation>
    </message>
    <message>
        <source>无法计算：%1</source>
        <translation>Cannot compute: %1</translation>
    </message>
    <message>
        <source>检查已中止</source>
        <translation>Check aborted</translation>
    </message>
    <message>
        <source>主窗口的循环读数未能启动：请检查定时时长。</source>
        <translation>Cyclic reading in the main window did not start: check the interval.</translation>
    </message>
    <message>
        <source>主窗口的循环读数未能恢复：请检查定时时长。</source>
        <translation>Cyclic reading in the main window did not resume: check the interval.</translation>
    </message>
    <message>
        <source>缓冲液瓶上的批号，写入调试记录</source>
        <translation>The lot number on the buffer bottle, for the commissioning record</translation>
    </message>
    <message>
        <source>批号</source>
        <translation>Lot</translation>
    </message>
    <message>
        <source>检查未完成：链路中断</source>
        <translation>Check not finished: link lost</translation>
    </message>
    <message>
        <source>传感器无应答时中止，未得出结果。恢复连接后可重新开始检查。</source>
        <translation>Stopped while the sensor did not answer; no result. Start the check again once the link is back.</translation>
    </message>
    <message>
        <source>等待读数</source>
        <translation>Waiting for readings</translation>
    </message>
    <message>
        <source>收集数据 %1/%2 s</source>
        <translation>Gathering data %1/%2 s</translation>
    </message>
    <message>
        <source>读数至少覆盖这段时间，且其漂移连同噪声证明在限值内时自动读取</source>
        <translation>The reading is taken once the readings cover at least this long and show the drift, noise included, within the limit</translation>
    </message>
    <message>
        <source>最短判定时间</source>
        <translation>Judge over at least</translation>
    </message>
    <message>
        <source>读数稳定后自动读取（至少 %1 s）；也可提前接受。</source>
        <translation>Taken as soon as the readings show it settled (at least %1 s); or accept it early.</translation>
    </message>
    <message>
        <source>%1 s 未稳定（漂移 %2 mV/min，限值 ±%3 mV/min）：请冲洗电极，检查液接界和电缆后重试；仍不稳定请更换电极</source>
        <translation>Not settled after %1 s (drift %2 mV/min, limit ±%3 mV/min): rinse the electrode, check the junction and the cable, and retry; replace the electrode if it still does not settle</translation>
    </message>
</context>
<context>
    <name>phcom::FinderDialog</name>
    <message>
        <source>查找传感器</source>
        <translation>Find sensor</translation>
    </message>
    <message>
        <source>依次以各波特率发送地址查询（0xFA 功能码 0x25），未找到时再逐个读取地址 1-247。</source>
        <translation>Sends the address query (0xFA, function 0x25) at each baud rate in turn; where nothing answers, reads addresses 1-247 one by one.</translation>
    </message>
    <message>
        <source>也试 2400、38400、57600、115200</source>
        <translation>Also try 2400, 38400, 57600, 115200</translation>
    </message>
    <message>
        <source>尚未查找</source>
        <translation>Not searched yet</translation>
    </message>
    <message>
        <source>开始查找</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>应用到主窗口</source>
        <translation>Apply to main window</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>正在查找 %1 ...</source>
        <translation>Searching %1 ...</translation>
    </message>
    <message>
        <source>无法开始查找：%1</source>
        <translation>Cannot start the search: %1</translation>
    </message>
    <message>
        <source>查找已取消</source>
        <translation>Search cancelled</translation>
    </message>
    <message>
        <source>查找中断：%1</source>
        <translation>Search broken off: %1</translation>
    </message>
    <message>
        <source>未找到传感器：请检查接线和电源</source>
        <translation>No sensor found: check the wiring and the power</translation>
    </message>
    <message>
        <source>未找到有效应答，但线路上有数据：请检查线路设置</source>
        <translation>No valid reply, but there is data on the line: check the line settings</translation>
    </message>
    <message>
        <source>已应用：%1 波特，地址 %2；按“保存设置”可保存波特率</source>
        <translation>Applied: %1 baud, address %2; press “Save” to keep the baud rate</translation>
    </message>
    <message>
        <source>地址查询无应答时逐个读取地址，从</source>
        <translation>When the query gets no reply, read addresses from</translation>
    </message>
    <message>
        <source>查找全部（同一总线上的多个传感器）</source>
        <translation>Find all (several sensors on one bus)</translation>
    </message>
    <message>
        <source>%1 波特，</source>
        <translation>%1 baud, </translation>
    </message>
    <message>
        <source>%1：%2地址查询，%3 ms</source>
        <translation>%1: %2address query, %3 ms</translation>
    </message>
    <message>
        <source>%1：%2地址 %3，%4 ms</source>
        <translation>%1: %2address %3, %4 ms</translation>
    </message>
    <message>
        <source>%1有不止一台设备应答了地址查询（地址 %2）：地址查询只适用于线上只有一个传感器；请勾选“查找全部”逐个读取地址</source>
        <translation>%1more than one device answered the address query (addresses %2): the address query needs a single sensor on the line; tick “Find all” to read every address</translation>
    </message>
    <message>
        <source>%1地址 %2%3</source>
        <translation>%1address %2%3</translation>
    </message>
    <message>
        <source>找到传感器：%1（%2）</source>
        <translation>Sensor found: %1 (%2)</translation>
    </message>
    <message>
        <source>%1线路上有数据，但不是有效应答（%2）</source>
        <translation>%1there is data on the line, but no valid reply (%2)</translation>
    </message>
    <message>
        <source>%1：已取消</source>
        <translation>%1: cancelled</translation>
    </message>
    <message>
        <source>%1：查找结束</source>
        <translation>%1: search finished</translation>
    </message>
    <message>
        <source>找到 %1 个传感器：请在列表中选择一个，再按“应用到主窗口”</source>
        <translation>%1 sensors found: choose one in the list, then press “Apply to the main window”</translation>
    </message>
    <message>
        <source>找到传感器：%1地址 %2</source>
        <translation>Sensor found: %1address %2</translation>
    </message>
    <message>
        <source>已应用：%1，地址 %2</source>
        <translation>Applied: %1, address %2</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>也试 8E1 和 8N2</source>
        <translation>Also try 8E1 and 8N2</translation>
    </message>
    <message>
        <source>已应用：%1 波特 %3，地址 %2；按“保存设置”可保存波特率</source>
        <translation>Applied: %1 baud %3, address %2; press “Save” to keep the baud rate</translation>
    </message>
    <message>
        <source>已应用：%1 波特 %3，地址 %2（波特率列表中没有此速率）</source>
        <translation>Applied: %1 baud %3, address %2 (a rate the rate list does not hold)</translation>
    </message>
</context>
<context>
    <name>phcom::GuideDialog</name>
    <message>
        <source>1 查找传感器</source>
        <translation>1 Find the sensor</translation>
    </message>
    <message>
        <source>2 传感器与现场</source>
        <translation>2 Sensor and site</translation>
    </message>
    <message>
        <source>3 设备地址</source>
        <translation>3 Device address</translation>
    </message>
    <message>
        <source>4 调试前校准参数</source>
        <translation>4 Calibration before</translation>
    </message>
    <message>
        <source>5 电极检查</source>
        <translation>5 Electrode check</translation>
    </message>
    <message>
        <source>6 写入校准参数</source>
        <translation>6 Write calibration</translation>
    </message>
    <message>
        <source>7 调试后校准参数</source>
        <translation>7 Calibration after</translation>
    </message>
    <message>
        <source>8 调试记录</source>
        <translation>8 Commissioning record</translation>
    </message>
    <message>
        <source>未读出</source>
        <translation>Not read</translation>
    </message>
    <message>
        <source>调试向导</source>
        <translation>Commissioning guide</translation>
    </message>
    <message>
        <source>上一步</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>下一步</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>已跳过</source>
        <translation>Skipped</translation>
    </message>
    <message>
        <source>查找传感器</source>
        <translation>Find sensor</translation>
    </message>
    <message>
        <source>在所选串口上按各种波特率和地址查找传感器；找到后把波特率和地址应用到主窗口并保存。</source>
        <translation>Searches the chosen port for the sensor at every rate and address; the rate and address found are applied to the main window and saved.</translation>
    </message>
    <message>
        <source>传感器型号</source>
        <translation>Sensor model</translation>
    </message>
    <message>
        <source>序列号/位号</source>
        <translation>Serial number / tag</translation>
    </message>
    <message>
        <source>客户</source>
        <translation>Customer</translation>
    </message>
    <message>
        <source>现场</source>
        <translation>Site</translation>
    </message>
    <message>
        <source>调试人员</source>
        <translation>Technician</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>写入并验证</source>
        <translation>Write and verify</translation>
    </message>
    <message>
        <source>需要时给传感器一个新地址：写入后在新地址上读一次，读到才算修改成功。不需要修改时跳过本步。</source>
        <translation>Give the sensor a new address if needed: after the write it is read once at the new address, and the change counts only when it answers there. Skip this step when no change is needed.</translation>
    </message>
    <message>
        <source>当前地址</source>
        <translation>Current address</translation>
    </message>
    <message>
        <source>新地址</source>
        <translation>New address</translation>
    </message>
    <message>
        <source>重新读取</source>
        <translation>Read again</translation>
    </message>
    <message>
        <source>进入本步时自动读出三个校准参数，作为调试前的状态。</source>
        <translation>The three calibration parameters are read on entering this step, as the state before commissioning.</translation>
    </message>
    <message>
        <source>进入本步时自动再读一次；与调试前不同的参数以黄色标出。</source>
        <translation>Read again on entering this step; parameters that differ from before are marked yellow.</translation>
    </message>
    <message>
        <source>模拟：放入缓冲液</source>
        <translation>Simulate: into the buffer</translation>
    </message>
    <message>
        <source>内置虚拟传感器：把电极放入当前要求的缓冲液并开始测量</source>
        <translation>Built-in virtual sensor: puts the electrode into the buffer asked for and starts the measurement</translation>
    </message>
    <message>
        <source>已完成：%1</source>
        <translation>Done: %1</translation>
    </message>
    <message>
        <source>未完成：链路中断，没有结果</source>
        <translation>Not finished: link lost, no result</translation>
    </message>
    <message>
        <source>未完成：检查已中止，没有结果</source>
        <translation>Not finished: check stopped, no result</translation>
    </message>
    <message>
        <source>填入新的校准参数（预填调试前读出的值）。只写入改动了的参数；每次写入都核对应答回显并回读。</source>
        <translation>Enter the new calibration values (filled in with those read before). Only changed values are written; each write is checked by its echo and a read-back.</translation>
    </message>
    <message>
        <source>允许写入超出常用范围的值</source>
        <translation>Allow values outside the usual range</translation>
    </message>
    <message>
        <source>保存记录</source>
        <translation>Save record</translation>
    </message>
    <message>
        <source>打开记录</source>
        <translation>Open record</translation>
    </message>
    <message>
        <source>保存调试记录（网页和 JSON）：传感器与现场、校准参数前后对比、写入及其验证、电极检查、链路中断与恢复、签字栏。</source>
        <translation>Saves the commissioning record (web page and JSON): sensor and site, calibration before and after, writes and their verification, electrode check, link losses and returns, signature lines.</translation>
    </message>
    <message>
        <source>串口 COM%1（%2），%3 波特，地址 %4</source>
        <translation>Port COM%1 (%2), %3 baud, address %4</translation>
    </message>
    <message>
        <source>未打开</source>
        <translation>not open</translation>
    </message>
    <message>
        <source>查找已取消</source>
        <translation>Search cancelled</translation>
    </message>
    <message>
        <source>未找到传感器：请检查接线、电源和串口</source>
        <translation>No sensor found: check the wiring, the power and the port</translation>
    </message>
    <message>
        <source>已找到：%1 波特，地址 %2；已应用到主窗口并保存</source>
        <translation>Found: %1 baud, address %2; applied to the main window and saved</translation>
    </message>
    <message>
        <source>正在查找……</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>地址未改：仍为 %1</source>
        <translation>Address unchanged: still %1</translation>
    </message>
    <message>
        <source>未发送：%1</source>
        <translation>Not sent: %1</translation>
    </message>
    <message>
        <source>正在写入地址 %1……</source>
        <translation>Writing address %1...</translation>
    </message>
    <message>
        <source>未能读取：%1</source>
        <translation>Could not read: %1</translation>
    </message>
    <message>
        <source>正在读取……</source>
        <translation>Reading...</translation>
    </message>
    <message>
        <source>%1：不是可写入的数值</source>
        <translation>%1: not a value that can be written</translation>
    </message>
    <message>
        <source>%1：%2 超出常用范围，请确认后勾选“允许写入超出常用范围的值”</source>
        <translation>%1: %2 is outside the usual range; if intended, tick &quot;Allow values outside the usual range&quot;</translation>
    </message>
    <message>
        <source>没有改动的参数，未写入</source>
        <translation>No value changed; nothing written</translation>
    </message>
    <message>
        <source>正在写入……</source>
        <translation>Writing...</translation>
    </message>
    <message>
        <source>已写入并回读验证：%1</source>
        <translation>Written and verified by read-back: %1</translation>
    </message>
    <message>
        <source>地址未改：%1</source>
        <translation>Address not changed: %1</translation>
    </message>
    <message>
        <source>写入已确认，但在新地址 %1 上没有读到传感器</source>
        <translation>Write confirmed, but the sensor does not answer at the new address %1</translation>
    </message>
    <message>
        <source>地址已改为 %1，并已在新地址上读到</source>
        <translation>Address changed to %1, and the sensor answers there</translation>
    </message>
    <message>
        <source>三个参数均已读出</source>
        <translation>All three parameters read</translation>
    </message>
    <message>
        <source>只读出 %1 / %2 个参数</source>
        <translation>Only %1 of %2 parameters read</translation>
    </message>
    <message>
        <source>%1 未写入：%2</source>
        <translation>%1 not written: %2</translation>
    </message>
    <message>
        <source>%1 回读为 %2，与写入值不同</source>
        <translation>%1 reads back as %2, not the value written</translation>
    </message>
    <message>
        <source>%1 写入已确认，但未能回读</source>
        <translation>%1 write confirmed, but it could not be read back</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>调试前</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>调试后</source>
        <translation>After</translation>
    </message>
    <message>
        <source>记录未能保存：%1</source>
        <translation>Record not saved: %1</translation>
    </message>
    <message>
        <source>记录已保存</source>
        <translation>Record saved</translation>
    </message>
    <message>
        <source>已填写 %1 / %2 项</source>
        <translation>%1 of %2 fields filled in</translation>
    </message>
    <message>
        <source>未填写</source>
        <translation>Nothing filled in</translation>
    </message>
    <message>
        <source>已找到：%1 波特，地址 %2；已应用到主窗口，但未能保存：%3</source>
        <translation>Found: %1 baud, address %2; applied to the main window, but not saved: %3</translation>
    </message>
    <message>
        <source>正在查找：%1 波特，地址查询</source>
        <translation>Searching: %1 baud, address query</translation>
    </message>
    <message>
        <source>正在查找：%1 波特，地址 %2</source>
        <translation>Searching: %1 baud, address %2</translation>
    </message>
    <message>
        <source>所有波特率</source>
        <translation>All rates</translation>
    </message>
    <message>
        <source>也试 8E1 和 8N2</source>
        <translation>Also try 8E1 and 8N2</translation>
    </message>
    <message>
        <source>线路</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>选择传感器所在的串口（●：设备在）或网络连接，按各种波特率和地址查找；找到后把线路和地址应用到主窗口并保存。</source>
        <translation>Choose the serial port the sensor is on (●: device present) or the network connection; the sensor is searched for at every rate and address, and the line and address found are applied to the main window and saved.</translation>
    </message>
    <message>
        <source>COM%1 未能打开：请选择另一个串口，或检查它是否被其它程序占用</source>
        <translation>COM%1 could not be opened: choose another port, or check whether another program is using it</translation>
    </message>
    <message>
        <source>无法开始查找：%1</source>
        <translation>Cannot start the search: %1</translation>
    </message>
    <message>
        <source>未找到有效应答，但线路上有数据：请勾选“也试 8E1 和 8N2”再查找</source>
        <translation>No valid answer, but there is data on the line: tick “Also try 8E1 and 8N2” and search again</translation>
    </message>
    <message>
        <source>未找到传感器：请检查接线和电源，或选择另一条线路再查找</source>
        <translation>No sensor found: check the wiring and power, or choose another line and search again</translation>
    </message>
    <message>
        <source>已找到：%1，地址 %2；已应用到主窗口，但未能保存：%3</source>
        <translation>Found: %1, address %2; applied to the main window, but not saved: %3</translation>
    </message>
    <message>
        <source>已找到：%1，地址 %2；已应用到主窗口</source>
        <translation>Found: %1, address %2; applied to the main window</translation>
    </message>
    <message>
        <source>已找到：%1，地址 %2；已应用到主窗口并保存</source>
        <translation>Found: %1, address %2; applied to the main window and saved</translation>
    </message>
    <message>
        <source>COM%1（未打开）</source>
        <translation>COM%1 (not open)</translation>
    </message>
    <message>
        <source>COM%1 = %2，%3 波特 %4</source>
        <translation>COM%1 = %2, %3 baud %4</translation>
    </message>
    <message>
        <source>主窗口现在：%1，地址 %2</source>
        <translation>Main window now: %1, address %2</translation>
    </message>
    <message>
        <source>网络连接：%1</source>
        <translation>Network connection: %1</translation>
    </message>
    <message>
        <source>没有找到串口设备</source>
        <translation>No serial port device found</translation>
    </message>
</context>
<context>
    <name>phcom::HistoryWindow</name>
    <message>
        <source>传感器历史 - %1</source>
        <translation>Sensor history - %1</translation>
    </message>
    <message>
        <source>检查时间</source>
        <translation>Checked</translation>
    </message>
    <message>
        <source>斜率 %</source>
        <translation>Slope (%)</translation>
    </message>
    <message>
        <source>斜率 mV/pH</source>
        <translation>Slope mV/pH</translation>
    </message>
    <message>
        <source>偏移 mV</source>
        <translation>Offset mV</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>文档编号</source>
        <translation>Document</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>每次电极检查的斜率与偏移；直线为斜率的最小二乘趋势，阴影为其离散</source>
        <translation>Slope and offset at each electrode check; the straight line is the least-squares trend of the slope, the shade its spread</translation>
    </message>
</context>
<context>
    <name>phcom::LineSettingsDialog</name>
    <message>
        <source>串口参数...</source>
        <translation>Line settings...</translation>
    </message>
    <message>
        <source>串口 COM%1 不接受 %2，仍为 %3</source>
        <translation>Port COM%1 does not take %2; it stays at %3</translation>
    </message>
    <message>
        <source>串口参数：%1，已保存</source>
        <translation>Line settings: %1, saved</translation>
    </message>
    <message>
        <source>串口参数</source>
        <translation>Line settings</translation>
    </message>
    <message>
        <source>无 (N)</source>
        <translation>None (N)</translation>
    </message>
    <message>
        <source>偶 (E)</source>
        <translation>Even (E)</translation>
    </message>
    <message>
        <source>奇 (O)</source>
        <translation>Odd (O)</translation>
    </message>
    <message>
        <source>多数传感器为 8N1（无校验，1 个停止位）。只在传感器要求时更改；不知道时，可在“查找传感器”中勾选“也试 8E1 和 8N2”。</source>
        <translation>Most sensors use 8N1 (no parity, 1 stop bit). Change it only when the sensor asks for it; when you do not know, tick “Also try 8E1 and 8N2” in “Find sensor”.</translation>
    </message>
    <message>
        <source>数据位</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>校验位</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>串口不接受 %1，仍为 %2</source>
        <translation>The port does not take %1; it stays at %2</translation>
    </message>
    <message>
        <source>当前：%1</source>
        <translation>Now: %1</translation>
    </message>
</context>
<context>
    <name>phcom::MqttDialog</name>
    <message>
        <source>发布到 MQTT</source>
        <translation>Publish to MQTT</translation>
    </message>
    <message>
        <source>mqtts:// 时使用，空则用系统证书</source>
        <translation>for mqtts://; empty: the system&apos;s certificates</translation>
    </message>
    <message>
        <source>浏览...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>CA 证书文件</source>
        <translation>CA certificate file</translation>
    </message>
    <message>
        <source>证书 (*.pem *.crt);;所有文件 (*)</source>
        <translation>Certificates (*.pem *.crt);;All files (*)</translation>
    </message>
    <message>
        <source>不保存</source>
        <translation>not saved</translation>
    </message>
    <message>
        <source>空则用端口名</source>
        <translation>empty: the port&apos;s name</translation>
    </message>
    <message>
        <source>Home Assistant 自动发现</source>
        <translation>Home Assistant discovery</translation>
    </message>
    <message>
        <source>服务器地址</source>
        <translation>Broker address</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>主题名称</source>
        <translation>Topic name</translation>
    </message>
    <message>
        <source>读数主题</source>
        <translation>Reading topic</translation>
    </message>
    <message>
        <source>开始发布</source>
        <translation>Start publishing</translation>
    </message>
    <message>
        <source>停止发布</source>
        <translation>Stop publishing</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>读数 %1，已送达 %2；服务器不在时排队 %3，补发 %4，丢弃 %5（队列 %6 条）</source>
        <translation>Readings %1, delivered %2; queued while the broker was away %3, sent late %4, dropped %5 (queue of %6)</translation>
    </message>
    <message>
        <source>发布到 MQTT...</source>
        <translation>Publish to MQTT...</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>phcom::MqttPublishing</name>
    <message>
        <source>MQTT 未发布</source>
        <translation>MQTT off</translation>
    </message>
    <message>
        <source>MQTT 正在连接</source>
        <translation>MQTT connecting</translation>
    </message>
    <message>
        <source>MQTT 已连接，补发 %1 条</source>
        <translation>MQTT connected, sending %1 late</translation>
    </message>
    <message>
        <source>MQTT 已连接</source>
        <translation>MQTT connected</translation>
    </message>
    <message>
        <source>MQTT 服务器不在，排队 %1 条</source>
        <translation>MQTT broker away, %1 queued</translation>
    </message>
    <message>
        <source>MQTT 用户或密码被拒绝</source>
        <translation>MQTT user or password refused</translation>
    </message>
    <message>
        <source>MQTT 服务器证书未通过检查</source>
        <translation>MQTT broker&apos;s certificate failed its checks</translation>
    </message>
    <message>
        <source>MQTT 服务器拒绝匿名登录</source>
        <translation>MQTT broker refused an anonymous login</translation>
    </message>
</context>
<context>
    <name>phcom::NetworkDialog</name>
    <message>
        <source>网络连接</source>
        <translation>Network connection</translation>
    </message>
    <message>
        <source>通过网络网关（串口服务器）连接传感器。Modbus TCP 网关使用 MBAP 报头；透传网关原样转发 RTU 帧（含 CRC）。</source>
        <translation>Reach the sensor through a network gateway (a serial device server). A Modbus TCP gateway uses the MBAP header; a transparent gateway passes the RTU frames on as they are (CRC and all).</translation>
    </message>
    <message>
        <source>Modbus TCP（MBAP）</source>
        <translation>Modbus TCP (MBAP)</translation>
    </message>
    <message>
        <source>RTU over TCP（透传）</source>
        <translation>RTU over TCP (transparent)</translation>
    </message>
    <message>
        <source>主机：</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>方式：</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>应答超时：</source>
        <translation>Reply timeout:</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>断开，回到串口</source>
        <translation>Disconnect, back to the serial port</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>请输入网关的主机名或 IP 地址</source>
        <translation>Enter the gateway’s host name or IP address</translation>
    </message>
    <message>
        <source>无法连接：%1</source>
        <translation>Cannot connect: %1</translation>
    </message>
    <message>
        <source>无法连接 %1：%2</source>
        <translation>Cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>当前：串口（未使用网络连接）</source>
        <translation>Now: serial port (no network connection)</translation>
    </message>
    <message>
        <source>当前：已连接 %1</source>
        <translation>Now: connected to %1</translation>
    </message>
    <message>
        <source>当前：%1（未打开）</source>
        <translation>Now: %1 (not open)</translation>
    </message>
    <message>
        <source>网络连接已打开：%1，应答超时 %2 ms</source>
        <translation>Network connection open: %1, reply timeout %2 ms</translation>
    </message>
    <message>
        <source>网络连接 %1 无法打开：%2</source>
        <translation>Network connection %1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>已断开网络连接；请在端口列表中选择串口</source>
        <translation>Network connection closed; choose a serial port in the port list</translation>
    </message>
</context>
<context>
    <name>phcom::RecordsWindow</name>
    <message>
        <source>调试记录库</source>
        <translation>Records library</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>团队记录</source>
        <translation>Team records</translation>
    </message>
    <message>
        <source>密码取自环境变量 PGPASSWORD 或 ~/.pgpass，本工具不保存也不显示</source>
        <translation>The password comes from PGPASSWORD or ~/.pgpass; this tool neither keeps nor shows it</translation>
    </message>
    <message>
        <source>标签/序列号</source>
        <translation>Tag/serial</translation>
    </message>
    <message>
        <source>客户</source>
        <translation>Customer</translation>
    </message>
    <message>
        <source>现场</source>
        <translation>Site</translation>
    </message>
    <message>
        <source>调试人员</source>
        <translation>Technician</translation>
    </message>
    <message>
        <source>从</source>
        <translation>Since</translation>
    </message>
    <message>
        <source>到</source>
        <translation>Until</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>打开记录</source>
        <translation>Open record</translation>
    </message>
    <message>
        <source>传感器历史...</source>
        <translation>Sensor history...</translation>
    </message>
    <message>
        <source>导入文件夹...</source>
        <translation>Import folder...</translation>
    </message>
    <message>
        <source>推送到团队库</source>
        <translation>Push to team library</translation>
    </message>
    <message>
        <source>团队库</source>
        <translation>Team library</translation>
    </message>
    <message>
        <source>文档编号</source>
        <translation>Document</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>斜率 %</source>
        <translation>Slope (%)</translation>
    </message>
    <message>
        <source>日期应写作 YYYY-MM-DD</source>
        <translation>Write dates as YYYY-MM-DD</translation>
    </message>
    <message>
        <source>%1 条记录（%2）</source>
        <translation>%1 records (%2)</translation>
    </message>
    <message>
        <source>记录文件 %1 不在此电脑上</source>
        <translation>The record file %1 is not on this computer</translation>
    </message>
    <message>
        <source>请先选择一条记录，或填写标签/序列号</source>
        <translation>Choose a record first, or fill in the tag/serial</translation>
    </message>
    <message>
        <source>导入 %1：新增 %2，已有 %3，拒绝 %4</source>
        <translation>Import of %1: added %2, already there %3, refused %4</translation>
    </message>
    <message>
        <source>导入调试记录</source>
        <translation>Import commissioning records</translation>
    </message>
    <message>
        <source>正在推送到团队库...</source>
        <translation>Pushing to the team library...</translation>
    </message>
    <message>
        <source>（记录留在队列中）</source>
        <translation> (the records stay queued)</translation>
    </message>
    <message>
        <source>已推送 %1，团队库已有 %2，仍在队列中 %3</source>
        <translation>Pushed %1, already in the team library %2, still queued %3</translation>
    </message>
    <message>
        <source>调试记录库...</source>
        <translation>Records library...</translation>
    </message>
</context>
<context>
    <name>phcom::ReplyRecording</name>
    <message>
        <source>记录文件 %1 中已保存 %2 行测量数据。</source>
        <translation>%2 lines of measurements saved in %1.</translation>
    </message>
</context>
<context>
    <name>phcom::SessionListDialog</name>
    <message>
        <source>从日志生成记录</source>
        <translation>Record from journal</translation>
    </message>
    <message>
        <source>选择一次调试会话，为它生成调试记录：</source>
        <translation>Choose a commissioning session to make its record:</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>传感器</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>End</translation>
    </message>
    <message>
        <source>日志文件</source>
        <translation>Journal file</translation>
    </message>
    <message>
        <source>未打开</source>
        <translation>not open</translation>
    </message>
    <message>
        <source>%1，%2 波特</source>
        <translation>%1, %2 baud</translation>
    </message>
    <message>
        <source>地址 %1</source>
        <translation>at address %1</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>本次会话，进行中</source>
        <translation>this session, going on</translation>
    </message>
    <message>
        <source>正常结束</source>
        <translation>ended cleanly</translation>
    </message>
    <message>
        <source>未正常结束</source>
        <translation>did not end cleanly</translation>
    </message>
    <message>
        <source>%1 中没有会话日志</source>
        <translation>No session journals in %1</translation>
    </message>
    <message>
        <source>生成记录...</source>
        <translation>Make record...</translation>
    </message>
    <message>
        <source>其他文件...</source>
        <translation>Other file...</translation>
    </message>
    <message>
        <source>选择会话日志</source>
        <translation>Choose a session journal</translation>
    </message>
    <message>
        <source>会话日志 (*.jsonl);;所有文件 (*)</source>
        <translation>Session journals (*.jsonl);;All files (*)</translation>
    </message>
</context>
<context>
    <name>phcom::TrafficWindow</name>
    <message>
        <source>通讯记录与统计</source>
        <translation>Traffic and statistics</translation>
    </message>
    <message>
        <source>统计清零</source>
        <translation>Reset statistics</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>保存...</source>
        <translation>Save...</translation>
    </message>
    <message>
        <source>清除记录</source>
        <translation>Clear log</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>保存通讯记录</source>
        <translation>Save traffic log</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>通讯记录保存失败: %1</source>
        <translation>Traffic log not saved: %1</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>查找字节</source>
        <translation>Find bytes</translation>
    </message>
    <message>
        <source>十六进制，如 01 03</source>
        <translation>hex, e.g. 01 03</translation>
    </message>
    <message>
        <source>查找下一个</source>
        <translation>Find next</translation>
    </message>
    <message>
        <source>时间（本地）</source>
        <translation>Time (local)</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>报文（十六进制）</source>
        <translation>Bytes (hex)</translation>
    </message>
    <message>
        <source>判定</source>
        <translation>Judgement</translation>
    </message>
    <message>
        <source>响应 ms</source>
        <translation>Response ms</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>仅故障</source>
        <translation>Faults only</translation>
    </message>
    <message>
        <source>仅：%1</source>
        <translation>Only: %1</translation>
    </message>
    <message>
        <source>跟随最新（点击暂停）</source>
        <translation>Following newest (click to pause)</translation>
    </message>
    <message>
        <source>已暂停（点击跟随最新）</source>
        <translation>Paused (click to follow newest)</translation>
    </message>
    <message>
        <source>请输入十六进制字节，如 01 03</source>
        <translation>Type hex bytes, e.g. 01 03</translation>
    </message>
    <message>
        <source>未找到</source>
        <translation>Not found</translation>
    </message>
</context>
<context>
    <name>phcom::TrendTools</name>
    <message>
        <source>趋势与稳定性...</source>
        <translation>Trend and stability...</translation>
    </message>
    <message>
        <source>记录时同时保存通讯报文</source>
        <translation>Also save the frames when recording</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>开始记录...</source>
        <translation>Start recording...</translation>
    </message>
    <message>
        <source>趋势与稳定性（无曲线图）...</source>
        <translation>Trend and stability (no chart)...</translation>
    </message>
</context>
<context>
    <name>phcom::TrendWindow</name>
    <message>
        <source>传感器</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>（尚未连接传感器）</source>
        <translation>(no sensor yet)</translation>
    </message>
    <message>
        <source>%1（当前）</source>
        <translation>%1 (now)</translation>
    </message>
    <message>
        <source>趋势与稳定性</source>
        <translation>Trend and stability</translation>
    </message>
    <message>
        <source>最近 1 分钟</source>
        <translation>Last minute</translation>
    </message>
    <message>
        <source>最近 5 分钟</source>
        <translation>Last 5 minutes</translation>
    </message>
    <message>
        <source>最近 30 分钟</source>
        <translation>Last 30 minutes</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>复位缩放</source>
        <translation>Reset zoom</translation>
    </message>
    <message>
        <source>显示 AD 值</source>
        <translation>Show AD</translation>
    </message>
    <message>
        <source>清除曲线</source>
        <translation>Clear curves</translation>
    </message>
    <message>
        <source>时间范围</source>
        <translation>Time span</translation>
    </message>
    <message>
        <source>同时保存通讯报文</source>
        <translation>Also save the frames</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>pH</source>
        <translation>pH</translation>
    </message>
    <message>
        <source>电压 (mV)</source>
        <translation>Voltage (mV)</translation>
    </message>
    <message>
        <source>AD 值</source>
        <translation>AD</translation>
    </message>
    <message>
        <source>拖动选择一段时间以放大，右键缩小；“复位缩放”回到所选时间范围</source>
        <translation>Drag over a stretch of time to zoom in, right-click to zoom out; “Reset zoom” goes back to the time span chosen</translation>
    </message>
    <message>
        <source>稳定判据（斜率与峰峰值都不超过限值为稳定）</source>
        <translation>Stability criteria (stable when neither slope nor peak-to-peak passes its limit)</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>判定窗口</source>
        <translation>Judged over</translation>
    </message>
    <message>
        <source>pH 斜率 ≤</source>
        <translation>pH slope ≤</translation>
    </message>
    <message>
        <source>pH 峰峰值 ≤</source>
        <translation>pH peak-to-peak ≤</translation>
    </message>
    <message>
        <source>mV 斜率 ≤</source>
        <translation>mV slope ≤</translation>
    </message>
    <message>
        <source>mV 峰峰值 ≤</source>
        <translation>mV peak-to-peak ≤</translation>
    </message>
    <message>
        <source>跟随</source>
        <translation>Follow</translation>
    </message>
    <message>
        <source>所示时段内没有数据</source>
        <translation>No data in the span shown</translation>
    </message>
    <message>
        <source>所示时段 %1 点    pH 最小 %2  最大 %3  平均 %4    mV 最小 %5  最大 %6  平均 %7</source>
        <translation>Span shown: %1 points    pH min %2  max %3  mean %4    mV min %5  max %6  mean %7</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>开始记录...</source>
        <translation>Start recording...</translation>
    </message>
    <message>
        <source>正在记录到 %1，已写入 %2 行</source>
        <translation>Recording to %1, %2 lines written</translation>
    </message>
    <message>
        <source>记录已停止：%1 中保存了 %2 行</source>
        <translation>Recording stopped: %2 lines saved in %1</translation>
    </message>
    <message>
        <source>未在记录</source>
        <translation>Not recording</translation>
    </message>
    <message>
        <source>本地时间（UTC%1）</source>
        <translation>Local time (UTC%1)</translation>
    </message>
</context>
<context>
    <name>phcom::cli</name>
    <message>
        <source>--%1 takes a whole number from %2 to %3, not &apos;%4&apos;</source>
        <translation>--%1 takes a whole number from %2 to %3, not &apos;%4&apos;</translation>
    </message>
    <message>
        <source>--csv takes a file name</source>
        <translation>--csv takes a file name</translation>
    </message>
    <message>
        <source>%1 takes no further words (&apos;%2&apos;)</source>
        <translation>%1 takes no further words (&apos;%2&apos;)</translation>
    </message>
    <message>
        <source>param wants &apos;get NAME&apos; or &apos;set NAME VALUE&apos;</source>
        <translation>param wants &apos;get NAME&apos; or &apos;set NAME VALUE&apos;</translation>
    </message>
    <message>
        <source>address wants &apos;get&apos; or &apos;set NEW&apos;</source>
        <translation>address wants &apos;get&apos; or &apos;set NEW&apos;</translation>
    </message>
    <message>
        <source>raw wants the bytes of a frame in hex, such as &apos;01 03 00 00 00 01&apos;</source>
        <translation>raw wants the bytes of a frame in hex, such as &apos;01 03 00 00 00 01&apos;</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos; (commands: %2)</source>
        <translation>unknown command &apos;%1&apos; (commands: %2)</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos; (see --help)</source>
        <translation>unknown option &apos;%1&apos; (see --help)</translation>
    </message>
    <message>
        <source>%1 takes no --%2 (see phcom-cli %1 --help)</source>
        <translation>%1 takes no --%2 (see phcom-cli %1 --help)</translation>
    </message>
    <message>
        <source>no command given (commands: %1; see --help)</source>
        <translation>no command given (commands: %1; see --help)</translation>
    </message>
    <message>
        <source>poll takes --interval or --fast, not both</source>
        <translation>poll takes --interval or --fast, not both</translation>
    </message>
    <message>
        <source>raw takes --crc or --fix-crc, not both</source>
        <translation>raw takes --crc or --fix-crc, not both</translation>
    </message>
    <message>
        <source>--from %1 lies above --to %2</source>
        <translation>--from %1 lies above --to %2</translation>
    </message>
    <message>
        <source>--start %1 with --registers %2 passes register 65535</source>
        <translation>--start %1 with --registers %2 passes register 65535</translation>
    </message>
    <message>
        <source>--port takes COMn, a device path or a gateway&apos;s URL, not &apos;&apos;</source>
        <translation>--port takes COMn, a device path or a gateway&apos;s URL, not &apos;&apos;</translation>
    </message>
    <message>
        <source>--parity takes none, even or odd, not &apos;%1&apos;</source>
        <translation>--parity takes none, even or odd, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>only poll takes several addresses (--address 1,5,9)</source>
        <translation>only poll takes several addresses (--address 1,5,9)</translation>
    </message>
    <message>
        <source>--address names %1 twice</source>
        <translation>--address names %1 twice</translation>
    </message>
    <message>
        <source>scan takes --all-framings or --parity and --stop-bits, not both</source>
        <translation>scan takes --all-framings or --parity and --stop-bits, not both</translation>
    </message>
    <message>
        <source>--%1 takes a value</source>
        <translation>--%1 takes a value</translation>
    </message>
    <message>
        <source>the --mqtt-... options go with --mqtt URL</source>
        <translation>the --mqtt-... options go with --mqtt URL</translation>
    </message>
</context>
<context>
    <name>phcom::cli::Runner</name>
    <message>
        <source>no --port given and none saved in %1: give --port COMn or a device (see &apos;phcom-cli ports&apos;)</source>
        <translation>no --port given and none saved in %1: give --port COMn or a device (see &apos;phcom-cli ports&apos;)</translation>
    </message>
    <message>
        <source>: check the port with &apos;phcom-cli ports&apos; and that no other program holds it</source>
        <translation>: check the port with &apos;phcom-cli ports&apos; and that no other program holds it</translation>
    </message>
    <message>
        <source>: check the cable and the adapter</source>
        <translation>: check the cable and the adapter</translation>
    </message>
    <message>
        <source>no reply from address %1 on %2 within %3 ms, but one came late: %4 bytes %5 ms after the request (%6 ms late); the sensor is slow, try --timeout %7</source>
        <translation>no reply from address %1 on %2 within %3 ms, but one came late: %4 bytes %5 ms after the request (%6 ms late); the sensor is slow, try --timeout %7</translation>
    </message>
    <message>
        <source>no reply from address %1 on %2 within %3 ms (tries: %4): check wiring and power, or find the sensor&apos;s rate and address with &apos;phcom-cli scan&apos;</source>
        <translation>no reply from address %1 on %2 within %3 ms (tries: %4): check wiring and power, or find the sensor&apos;s rate and address with &apos;phcom-cli scan&apos;</translation>
    </message>
    <message>
        <source>  present</source>
        <translation>  present</translation>
    </message>
    <message>
        <source>  absent</source>
        <translation>  absent</translation>
    </message>
    <message>
        <source>cannot record into %1: %2</source>
        <translation>cannot record into %1: %2</translation>
    </message>
    <message>
        <source>recording into %1 stopped: %2</source>
        <translation>recording into %1 stopped: %2</translation>
    </message>
    <message>
        <source>no parameter &apos;%1&apos; (scale, offset, alkaline-scale)</source>
        <translation>no parameter &apos;%1&apos; (scale, offset, alkaline-scale)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a number</source>
        <translation>&apos;%1&apos; is not a number</translation>
    </message>
    <message>
        <source> written </source>
        <translation> written </translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a whole number</source>
        <translation>&apos;%1&apos; is not a whole number</translation>
    </message>
    <message>
        <source>--fix-crc needs at least 3 bytes</source>
        <translation>--fix-crc needs at least 3 bytes</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>address query</source>
        <translation>address query</translation>
    </message>
    <message>
        <source>address %1</source>
        <translation>address %1</translation>
    </message>
    <message>
        <source>read</source>
        <translation>read</translation>
    </message>
    <message>
        <source>scan: %1 found in %2 s</source>
        <translation>scan: %1 found in %2 s</translation>
    </message>
    <message>
        <source>%1: %2 (reply: %3)</source>
        <translation>%1: %2 (reply: %3)</translation>
    </message>
    <message>
        <source>  no permission yet: log out and in again to use group %1</source>
        <translation>  no permission yet: log out and in again to use group %1</translation>
    </message>
    <message>
        <source>  no permission to open it</source>
        <translation>  no permission to open it</translation>
    </message>
    <message>
        <source>  no permission: join group %1 (sudo usermod -aG %1 $USER, then log in again)</source>
        <translation>  no permission: join group %1 (sudo usermod -aG %1 $USER, then log in again)</translation>
    </message>
    <message>
        <source>%1=%2 not confirmed by address %3</source>
        <translation>%1=%2 not confirmed by address %3</translation>
    </message>
    <message>
        <source>no address in the reply to the address query</source>
        <translation>no address in the reply to the address query</translation>
    </message>
    <message>
        <source>address change from %1 to %2 not confirmed</source>
        <translation>address change from %1 to %2 not confirmed</translation>
    </message>
    <message>
        <source>the change to address %1 was acknowledged, but the sensor did not answer at %1 (%2): it may keep address %3, see &apos;phcom-cli address get&apos;</source>
        <translation>the change to address %1 was acknowledged, but the sensor did not answer at %1 (%2): it may keep address %3, see &apos;phcom-cli address get&apos;</translation>
    </message>
    <message>
        <source>address changed to %1, the sensor answered at %1</source>
        <translation>address changed to %1, the sensor answered at %1</translation>
    </message>
    <message>
        <source>%1 went away (%2)</source>
        <translation>%1 went away (%2)</translation>
    </message>
    <message>
        <source>: polling again when it comes back</source>
        <translation>: polling again when it comes back</translation>
    </message>
    <message>
        <source>%1 is back after %2 s (polls missed: %3), polling again</source>
        <translation>%1 is back after %2 s (polls missed: %3), polling again</translation>
    </message>
    <message>
        <source>%1 baud</source>
        <translation>%1 baud</translation>
    </message>
    <message>
        <source>: check the gateway&apos;s address and port, and that it is on</source>
        <translation>: check the gateway&apos;s address and port, and that it is on</translation>
    </message>
    <message>
        <source>--- %1, address %2: poll summary ---</source>
        <translation>--- %1, address %2: poll summary ---</translation>
    </message>
    <message>
        <source>scan: %1, %2, %3 s, found %4</source>
        <translation>scan: %1, %2, %3 s, found %4</translation>
    </message>
    <message>
        <source>found: %1, address %2 (%3)</source>
        <translation>found: %1, address %2 (%3)</translation>
    </message>
    <message>
        <source>something at %1: %2 (%3) but no valid answer: a device may be there with other line settings</source>
        <translation>something at %1: %2 (%3) but no valid answer: a device may be there with other line settings</translation>
    </message>
    <message>
        <source>more than one device answered the address query at %1 (addresses %2): the address query needs a single sensor on the line; %3</source>
        <translation>more than one device answered the address query at %1 (addresses %2): the address query needs a single sensor on the line; %3</translation>
    </message>
    <message>
        <source>reading every address</source>
        <translation>reading every address</translation>
    </message>
    <message>
        <source>use --all to read every address</source>
        <translation>use --all to read every address</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 at %2</translation>
    </message>
    <message>
        <source>%1 baud %2</source>
        <translation>%1 baud %2</translation>
    </message>
    <message>
        <source>PHCOM_PORTS is set to %1, which is not a folder: no COMn stands for a device; make the folder or unset PHCOM_PORTS</source>
        <translation>PHCOM_PORTS is set to %1, which is not a folder: no COMn stands for a device; make the folder or unset PHCOM_PORTS</translation>
    </message>
    <message>
        <source>--parity and --stop-bits set a serial line, not a network gateway (set them on the gateway)</source>
        <translation>--parity and --stop-bits set a serial line, not a network gateway (set them on the gateway)</translation>
    </message>
    <message>
        <source>%1 does not take %2</source>
        <translation>%1 does not take %2</translation>
    </message>
    <message>
        <source> (a pseudo-terminal takes no parity)</source>
        <translation> (a pseudo-terminal takes no parity)</translation>
    </message>
    <message>
        <source>the sensor answered exception %1 (%2): %3</source>
        <translation>the sensor answered exception %1 (%2): %3</translation>
    </message>
    <message>
        <source>bad reply (%1) on %2: %3; check for noise or a second device on the line</source>
        <translation>bad reply (%1) on %2: %3; check for noise or a second device on the line</translation>
    </message>
    <message>
        <source>, or try --retries</source>
        <translation>, or try --retries</translation>
    </message>
    <message>
        <source>it does not take this function</source>
        <translation>it does not take this function</translation>
    </message>
    <message>
        <source>it has no such register</source>
        <translation>it has no such register</translation>
    </message>
    <message>
        <source>it does not take this value</source>
        <translation>it does not take this value</translation>
    </message>
    <message>
        <source>it failed while carrying the request out (device failure): check the sensor and its electrode, then try again</source>
        <translation>it failed while carrying the request out (device failure): check the sensor and its electrode, then try again</translation>
    </message>
    <message>
        <source>it is busy: try again in a moment</source>
        <translation>it is busy: try again in a moment</translation>
    </message>
    <message>
        <source>see the sensor&apos;s manual for this code</source>
        <translation>see the sensor&apos;s manual for this code</translation>
    </message>
    <message>
        <source>  not a serial device</source>
        <translation>  not a serial device</translation>
    </message>
    <message>
        <source>%1 is a folder: --csv takes a file name, such as %2</source>
        <translation>%1 is a folder: --csv takes a file name, such as %2</translation>
    </message>
    <message>
        <source>the folder %1 does not exist</source>
        <translation>the folder %1 does not exist</translation>
    </message>
    <message>
        <source>%1 cannot be read (%2): an existing record is read before it is appended to</source>
        <translation>%1 cannot be read (%2): an existing record is read before it is appended to</translation>
    </message>
    <message>
        <source>address %1: </source>
        <translation>address %1: </translation>
    </message>
    <message>
        <source>%1 was gone when the poll ended</source>
        <translation>%1 was gone when the poll ended</translation>
    </message>
    <message>
        <source>%1 (bad replies only)</source>
        <translation>%1 (bad replies only)</translation>
    </message>
    <message>
        <source>%1 (no reply)</source>
        <translation>%1 (no reply)</translation>
    </message>
    <message>
        <source>no valid answer from address %1 in %2 polls</source>
        <translation>no valid answer from address %1 in %2 polls</translation>
    </message>
    <message>
        <source>%1 is negative: a coefficient is never negative</source>
        <translation>%1 is negative: a coefficient is never negative</translation>
    </message>
    <message>
        <source>%1 does not fit the register of %2</source>
        <translation>%1 does not fit the register of %2</translation>
    </message>
    <message>
        <source> (%1 takes %2 to %3)</source>
        <translation> (%1 takes %2 to %3)</translation>
    </message>
    <message>
        <source>%1 lies outside the range %2-%3 printed for %4</source>
        <translation>%1 lies outside the range %2-%3 printed for %4</translation>
    </message>
    <message>
        <source>%1 takes whole numbers: %2 would be written as %3</source>
        <translation>%1 takes whole numbers: %2 would be written as %3</translation>
    </message>
    <message>
        <source>%1 would be written as %2 (its two&apos;s complement)</source>
        <translation>%1 would be written as %2 (its two&apos;s complement)</translation>
    </message>
    <message>
        <source>: not written (give --force to write it all the same)</source>
        <translation>: not written (give --force to write it all the same)</translation>
    </message>
    <message>
        <source>warning: </source>
        <translation>warning: </translation>
    </message>
    <message>
        <source>&apos;%1&apos; in &apos;%2&apos; is not a byte: write each byte as two hex digits (01 03 00 00 00 01), or all of them in one run (010300000001)</source>
        <translation>&apos;%1&apos; in &apos;%2&apos; is not a byte: write each byte as two hex digits (01 03 00 00 00 01), or all of them in one run (010300000001)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a frame in hex (two digits a byte)</source>
        <translation>&apos;%1&apos; is not a frame in hex (two digits a byte)</translation>
    </message>
    <message>
        <source>scan cancelled (found %1)</source>
        <translation>scan cancelled (found %1)</translation>
    </message>
    <message>
        <source>no sensor answered, but bytes came: a device may be there with other line settings</source>
        <translation>no sensor answered, but bytes came: a device may be there with other line settings</translation>
    </message>
    <message>
        <source>, try %1</source>
        <translation>, try %1</translation>
    </message>
    <message>
        <source>no sensor answered: check wiring and power</source>
        <translation>no sensor answered: check wiring and power</translation>
    </message>
    <message>
        <source>the saved settings %1 are damaged: %2; give --port and --baud, or save the port again in the window (or remove the file)</source>
        <translation>the saved settings %1 are damaged: %2; give --port and --baud, or save the port again in the window (or remove the file)</translation>
    </message>
    <message>
        <source>the saved rate in %1 is 0, which stands for 9600 baud</source>
        <translation>the saved rate in %1 is 0, which stands for 9600 baud</translation>
    </message>
    <message>
        <source>, or try --all-rates</source>
        <translation>, or try --all-rates</translation>
    </message>
</context>
<context>
    <name>phcom::frmMain</name>
    <message>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>流量记录、统计与更多工具</source>
        <translation>Traffic log, statistics and more tools</translation>
    </message>
    <message>
        <source>通讯记录与统计...</source>
        <translation>Traffic and statistics...</translation>
    </message>
    <message>
        <source>查找传感器...</source>
        <translation>Find sensor...</translation>
    </message>
    <message>
        <source>网络连接...</source>
        <translation>Network connection...</translation>
    </message>
    <message>
        <source> — 网络连接 %1</source>
        <translation> — network %1</translation>
    </message>
</context>
<context>
    <name>phcom::publish</name>
    <message>
        <source>&apos;%1&apos; is not a broker address (mqtt://host:port or mqtts://host:port): %2</source>
        <translation>&apos;%1&apos; is not a broker address (mqtt://host:port or mqtts://host:port): %2</translation>
    </message>
    <message>
        <source>the scheme must be mqtt or mqtts</source>
        <translation>the scheme must be mqtt or mqtts</translation>
    </message>
    <message>
        <source>no host</source>
        <translation>no host</translation>
    </message>
    <message>
        <source>give the user with --mqtt-user and the password with --mqtt-password or PHCOM_MQTT_PASSWORD</source>
        <translation>give the user with --mqtt-user and the password with --mqtt-password or PHCOM_MQTT_PASSWORD</translation>
    </message>
    <message>
        <source>a broker address has no path</source>
        <translation>a broker address has no path</translation>
    </message>
    <message>
        <source>a broker address has no query</source>
        <translation>a broker address has no query</translation>
    </message>
    <message>
        <source>the port must lie from 1 to 65535</source>
        <translation>the port must lie from 1 to 65535</translation>
    </message>
</context>
</TS>
