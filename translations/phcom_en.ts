<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Commissioning</name>
    <message>
        <source>无法读取日志文件 %1</source>
        <translation>Cannot read the journal %1</translation>
    </message>
    <message>
        <source>%1 不是调试会话日志</source>
        <translation>%1 is not a session journal</translation>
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
        <source>波特率</source>
        <translation>Baud</translation>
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
        <source>串口已打开：%1</source>
        <translation>Port opened: %1</translation>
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
        <source>调试记录已保存：
%1
%2</source>
        <translation>Commissioning record saved:
%1
%2</translation>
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
        <source>数据不足</source>
        <translation>Few data</translation>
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
        <source>地址查询无应答时逐个读取地址 1-247</source>
        <translation>Read addresses 1-247 one by one when the query gets no reply</translation>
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
        <source>%1 波特，地址查询，%2 ms</source>
        <translation>%1 baud, address query, %2 ms</translation>
    </message>
    <message>
        <source>%1 波特，地址 %2，%3 ms</source>
        <translation>%1 baud, address %2, %3 ms</translation>
    </message>
    <message>
        <source>找到传感器：%1 波特，地址 %2（%3）%4</source>
        <translation>Sensor found: %1 baud, address %2 (%3)%4</translation>
    </message>
    <message>
        <source>%1 波特时线路上有数据，但不是有效应答（%2）</source>
        <translation>At %1 baud there is data on the line, but no valid reply (%2)</translation>
    </message>
    <message>
        <source>找到传感器：%1 波特，地址 %2</source>
        <translation>Sensor found: %1 baud, address %2</translation>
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
</context>
<context>
    <name>phcom::ReplyRecording</name>
    <message>
        <source>记录文件 %1 中已保存 %2 行测量数据。</source>
        <translation>%2 lines of measurements saved in %1.</translation>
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
</context>
<context>
    <name>phcom::TrendWindow</name>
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
        <source>%1 at %2 baud</source>
        <translation>%1 at %2 baud</translation>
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
        <source>the sensor answered exception %1 (%2): it does not take this function, register or value</source>
        <translation>the sensor answered exception %1 (%2): it does not take this function, register or value</translation>
    </message>
    <message>
        <source>bad reply (%1) on %2: %3; check for noise or a second device on the line, or try --retries</source>
        <translation>bad reply (%1) on %2: %3; check for noise or a second device on the line, or try --retries</translation>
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
        <source>warning: %1 lies outside the range %2-%3 printed for %4</source>
        <translation>warning: %1 lies outside the range %2-%3 printed for %4</translation>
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
        <source>&apos;%1&apos; is not a frame in hex</source>
        <translation>&apos;%1&apos; is not a frame in hex</translation>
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
        <source>no sensor answered, but bytes came: check parity and stop bits, or try --all-rates</source>
        <translation>no sensor answered, but bytes came: check parity and stop bits, or try --all-rates</translation>
    </message>
    <message>
        <source>no sensor answered: check wiring and power, or try --all-rates</source>
        <translation>no sensor answered: check wiring and power, or try --all-rates</translation>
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
</context>
</TS>
