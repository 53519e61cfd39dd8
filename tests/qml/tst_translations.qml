import QtQuick
import QtTest
import Qt.labs.settings
import appclient

TestCase {
    id: testCase
    name: "Translations"

    // Texts whose wording is fixed elsewhere in the product (dialogs, tray, store,
    // settings, the two Chinese tables); the tables must carry them exactly.
    readonly property var fixedEnglish: ({
        app_updates: "App Updates",
        check_updates_startup: "Check for updates at startup",
        update_check: "Check For Updates",
        update_checking: "Checking For Updates…",
        update_up_to_date: "Already Up To Date",
        update_retry_countdown: "Try again in %1 seconds.",
        update_check_unavailable: "Update Check Unavailable",
        update_retry_check: "Retry Update Check",
        update_now: "Update To Latest Version",
        update_later: "Not now",
        update_hide: "Close",
        update_download: "Download",
        update_view_download: "View Download",
        update_installing: "Preparing Installation",
        update_install: "Install",
        update_download_failed: "The download failed. Please try again.",
        update_download_timeout: "The download timed out. Please try again.",
        update_install_failed: "Unable to open the installer. Please try again.",
        update_storage_failed: "Unable to save the update. Check your available storage and try again.",
        update_unavailable: "No download is available for this device. Please try again later or visit the official website.",
        update_disconnect_failed: "Unable to disconnect the VPN. Disconnect it, then try installing again.",
        update_invalid_package: "The downloaded installer is not a valid update for this app. Please try again later.",
        loading: "Loading...",
        ok: "OK",
        notice: "Notice",
        open_app: "Open app",
        close_behavior: "Close behavior",
        ask_every_time: "Ask every time",
        minimize_to_tray: "Minimize to tray",
        exit_application: "Exit app",
        current_version_label: "Current version",
        login: "Login",
        email: "Email",
        phone_number: "Phone number",
        password: "Password",
        logging_in: "Logging in...",
        login_network_notice: "Campus or restricted Wi-Fi may block login and VPN connections. Try mobile data, a personal hotspot, or another network.",
        login_with_phone: "Login with phone number",
        login_with_email: "Login with email",
        no_account: "Don't have an account? Register",
        please_login: "Please log in",
        create_account: "Create Account",
        sending: "Sending...",
        send_verification_code: "Send Verification Code",
        enter_code_sent_to: "Code sent to",
        verification_code: "Verification Code",
        verifying: "Verifying...",
        confirm: "Confirm",
        resend_code: "Resend Code",
        resend_in: "Resend in %1s",
        confirm_password: "Confirm Password",
        invite_code_optional: "Invite Code (Optional)",
        passwords_no_match: "Passwords do not match",
        password_requirement_length: "%1 to %2 characters",
        password_requirement_letter: "At least one letter",
        password_requirement_number: "At least one number",
        creating_account: "Creating Account...",
        register_with_phone: "No email? Register with phone number",
        register_with_email: "No phone number? Register with email",
        have_account: "Already have an account? Login",
        forgot_password: "Forgot Password?",
        reset_password: "Reset Password",
        new_password: "New Password",
        resetting_password: "Resetting...",
        password_reset_success: "Password reset successfully. You can now log in with your new password.",
        back_to_login: "Back to Login",
        reset_with_phone: "Reset with phone number",
        reset_with_email: "Reset with email",
        error_unknown: "Something went wrong. Please try again.",
        error_user_not_found: "User does not exist",
        error_invalid_credentials: "Invalid email or password",
        error_invalid_phone_credentials: "Invalid phone number or password",
        error_email_required: "Email is required",
        error_invalid_email: "Enter a valid email address",
        error_email_alias_not_allowed: "Do not use + or . before @ in the email address",
        error_password_required: "Password is required",
        error_code_required: "Verification code is required",
        error_invalid_code: "Invalid verification code",
        error_code_expired: "Verification code has expired",
        error_email_taken: "This email is already registered",
        error_phone_taken: "This phone number is already registered",
        error_invalid_phone: "Enter a valid Chinese phone number",
        error_phone_auth_disabled: "Phone verification is not available",
        error_send_code_failed: "Failed to send verification code",
        error_reset_password_failed: "Failed to reset password",
        error_login_failed: "Login failed",
        error_register_failed: "Registration failed",
        error_auth_required: "Please log in to continue",
        error_auth_expired_title: "Sign-in required",
        error_auth_expired: "Your session is no longer valid. Please sign in again.",
        error_auth_verification: "Session verification is temporarily unavailable. Please try again.",
        error_timeout: "Connection timed out",
        error_connection: "Unable to connect to server",
        error_connection_restart_title: "Connection error",
        error_connection_restart_message: "Please restart the app and try again.",
        error_server: "Server error, please try again later",
        error_rate_limited: "Too many requests, please try again later",
        error_checkout_url_missing: "Checkout link is unavailable. Please try again.",
        settings: "Settings",
        language: "Language",
        appearance: "Appearance",
        dark_mode: "Dark Mode",
        light_mode: "Light Mode",
        rewards: "Rewards",
        announcement: "Announcement",
        upload_logs: "Upload Logs",
        uploading_logs: "Uploading…",
        upload_logs_title: "Upload Logs",
        upload_logs_success: "Logs uploaded successfully.",
        upload_logs_failed: "Could not upload logs. Please check your connection and try again later.",
        upload_logs_no_logs: "There are no logs available to upload yet.",
        upload_logs_not_logged_in: "Please log in before uploading logs.",
        upload_logs_cooldown: "Logs were uploaded recently. Please wait about %1 minute(s) before trying again.",
        diagnostics: "Diagnostics",
        diagnostics_subtitle: "Upload logs for troubleshooting.",
        upload_logs_confirm_message: "Do you want to upload logs?",
        official_site_nav: "Official Site",
        official_site_title: "Latest Official Website",
        official_site_open: "Open Website",
        official_site_url_pending: "Website link unavailable",
        official_site_address: "Official Website: %1",
        qr_security_message: "The official website domain may change periodically. Save this QR code so you can always scan it to get the latest official address.",
        qr_download: "Download QR Code",
        qr_saved_title: "QR code saved",
        qr_saved_message: "The QR code was saved to your device.",
        qr_save_failed_title: "Unable to save QR code",
        qr_save_failed_message: "Please check storage access and try again.",
        no_available_announcements: "No announcements available",
        language_subtitle: "Choose the display language used across the app.",
        appearance_subtitle: "Choose how the app looks on this device.",
        light_mode_description: "Use a bright background with dark text.",
        dark_mode_description: "Use a dark background with light text.",
        routing: "Routing",
        routing_subtitle: "Choose how traffic is routed. Reconnect to apply changes.",
        routing_smart: "Smart Routing",
        routing_smart_description: "Domestic traffic direct, the rest via proxy.",
        routing_global: "No Rules (Global)",
        routing_global_description: "All traffic via proxy, no routing rules.",
        tunnel: "Tunnel Mode",
        tunnel_subtitle: "Choose how traffic is captured. Reconnect to apply changes.",
        tunnel_on: "System Tunnel",
        tunnel_on_description: "Capture all device traffic (needs admin).",
        tunnel_off: "Local Proxy",
        tunnel_off_description: "HTTP/SOCKS at 127.0.0.1:%1, no admin needed.",
        lan_sharing: "LAN Sharing",
        lan_sharing_subtitle: "Let other devices use this proxy. Reconnect to apply changes.",
        lan_sharing_on: "Allow LAN",
        lan_sharing_on_description: "Expose HTTP/SOCKS on 0.0.0.0:%1.",
        lan_sharing_off: "Local Only",
        lan_sharing_off_description: "Proxy stays on 127.0.0.1.",
        fetching: "Fetching...",
        traffic_unlimited: "Unlimited traffic",
        traffic_monthly_summary: "Monthly %1 traffic",
        traffic_yearly_summary: "Yearly %1 traffic",
        traffic_total_summary: "%1 total traffic",
        plan_capacity_summary: "%1 · %2",
        no_refund_short: "All transactions are final. A strict no-refund policy applies immediately upon payment confirmation.",
        reset_traffic: "Reset Traffic",
        reset_traffic_title: "Reset current plan traffic",
        reset_traffic_subtitle: "Restore this plan's current data quota",
        copyright_template: "© %1 %2",
        random_nodes: "Random %1",
        cancel: "Cancel",
        tickets: "Support",
        support_chat_title: "Live support",
        support_chat_message: "Chat with our support team in your browser.",
        support_chat_open: "Open support chat",
        create_ticket: "New",
        subscription_tier_vip: "VIP",
        available_plans: "Available Plans",
        store_best_value: "Great Deal",
        store_plan_restricted: "Renew your current plan only, switch plans after expiry.",
        store_plan_verification_required: "We could not verify your current plan. Refresh this page before purchasing.",
        store_plan_unavailable: "This plan or duration is unavailable. Refresh this page and try again.",
        plan_month_card: "Monthly Pass",
        plan_duration_day_one: "%1 Day",
        plan_duration_day_many: "%1 Days",
        plan_duration_month_one: "%1 Month",
        plan_duration_month_many: "%1 Months",
        plan_duration_unlimited: "No Expiry",
        device_limit_summary: "Allows up to %1 devices",
        device_limit_unlimited_summary: "Allows unlimited devices",
        payment: "Payment:",
        enter_coupon: "Enter coupon code",
        apply_coupon: "Apply Coupon",
        coupon_invalid: "Invalid coupon code",
        total: "Total: ",
        checkout_subtotal: "Subtotal",
        checkout_coupon_discount: "Coupon discount",
        processing: "Processing...",
        purchase: "Purchase",
        no_refund_title: "Non-Refundable Policy Acknowledgement",
        no_refund_body: "Please review your selected subscription plan thoroughly prior to initiating payment. Due to the digital nature of our services, all orders are strictly final and irreversible once payment is processed. Refunds, credits, or pro-rated exchanges will not be issued under any circumstances, including but not limited to: unutilized data traffic, remaining subscription time, duplicate or accidental purchases, or subsequent account modifications.",
        no_refund_understand: "I Acknowledge and Agree to These Terms",
        payment_processing_title: "Payment in progress",
        payment_preparing_message: "Preparing your order...",
        payment_opening_message: "Opening the payment page...",
        payment_link_cooldown: "Try again in %1s",
        payment_waiting_message: "Complete the payment in your browser. We will update this screen automatically.",
        payment_success_title: "Payment successful",
        payment_success_message: "Your payment was processed. Refreshing your subscription now...",
        payment_failed_title: "Payment failed",
        payment_failed_message: "The payment could not be completed. Please try again.",
        payment_timeout_title: "Still waiting for payment",
        payment_timeout_message: "We have not received payment confirmation yet. You can check again later from the store.",
        payment_return_to_store: "Return to Store",
        my_invite_code: "My Invite Code",
        share_invite_now: "Share Now",
        copied: "Copied",
        login_now: "Log In",
        reward_login_hint: "Log in to view and share your personal invite code.",
        reward_points_login_hint: "Log in to view your reward points.",
        invite_code_missing: "Invite code is loading...",
        reward_points: "Reward Points",
        points_unit: "points",
        points_placeholder: "--",
        points_balance: "Points balance",
        points_required: "Points required",
        points_remaining: "Remaining",
        redeem: "Redeem",
        reward_redeem_success_title: "Redeemed",
        reward_redeem_success_message: "Your subscription was redeemed. Refreshing your plan now...",
        reward_redeem_failed_title: "Redemption failed",
        balance_insufficient: "Insufficient balance",
        balance_payment_unavailable: "Redemption unavailable",
        invite_rewards_title: "Invite Rewards",
        invite_rewards_body: "When a friend signs up and subscribes with your invite code, you earn 15% of their spend as points that can be redeemed for plan time directly on this page.",
        invite_rewards_example_friend: "They spend",
        invite_rewards_example_you: "You earn"
    })

    readonly property var fixedSimplified: ({
        update_checking: "正在检查更新…",
        update_retry_countdown: "请在 %1 秒后重试。",
        update_check_unavailable: "暂时无法检查更新",
        update_available_message: "新版本 %1 已发布，是否下载并安装？",
        update_hide: "关闭",
        update_download: "下载更新",
        update_install: "安装更新",
        loading: "加载中...",
        open_app: "打开应用",
        close_behavior: "关闭行为",
        ask_every_time: "每次询问",
        minimize_to_tray: "最小化到托盘",
        exit_application: "退出应用",
        remember_close_choice: "记住我的选择",
        current_version_label: "当前版本",
        minimum_version_label: "最低支持版本",
        email: "邮箱",
        password: "密码",
        no_account: "没有账号？注册",
        login_form_hint: "使用你的账号邮箱和密码继续。",
        step_email: "邮箱",
        step_verify: "验证",
        step_password: "密码",
        send_verification_code: "发送验证码",
        send_code: "发送验证码",
        enter_code_sent_to: "验证码已发送至",
        verify_code: "验证",
        resend_in: "%1 秒后重发",
        invite_code_optional: "邀请码（可选）",
        password_requirement_length: "%1 到 %2 个字符",
        password_requirement_letter: "至少包含一个字母",
        password_requirement_number: "至少包含一个数字",
        register_with_phone: "没有邮箱？使用手机号注册",
        register_with_email: "没有手机号？使用邮箱注册",
        have_account: "已有账号？登录",
        step_new_password: "新密码",
        new_password: "新密码",
        error_unknown: "出现未知错误，请重试。",
        error_user_not_found: "用户不存在",
        error_invalid_credentials: "邮箱或密码错误",
        error_invalid_phone_credentials: "手机号或密码错误",
        error_email_required: "请输入邮箱",
        error_invalid_email: "请输入正确的邮箱地址",
        error_email_alias_not_allowed: "邮箱 @ 前不能使用 + 或 .",
        error_password_required: "请输入密码",
        error_code_required: "请输入验证码",
        error_invalid_code: "验证码错误",
        error_code_expired: "验证码已过期",
        error_email_taken: "该邮箱已被注册",
        error_phone_taken: "该手机号已被注册",
        error_invalid_phone: "请输入正确的中国大陆手机号",
        error_phone_registration_disabled: "暂不支持手机号注册",
        error_phone_auth_disabled: "暂不支持手机号验证",
        error_send_code_failed: "发送验证码失败",
        error_reset_password_failed: "重置密码失败",
        error_login_failed: "登录失败",
        error_register_failed: "注册失败",
        error_auth_required: "请先登录",
        error_auth_expired_title: "登录已失效",
        error_auth_expired: "请重新登录以继续使用。",
        error_auth_verification: "暂时无法验证登录状态，请稍后重试。",
        error_timeout: "连接超时",
        error_connection: "无法连接服务器",
        error_connection_restart_title: "连接异常",
        error_connection_restart_message: "请重启应用后再试。",
        error_server: "服务器错误，请稍后重试",
        error_rate_limited: "请求过于频繁，请稍后再试",
        error_fetch_failed: "加载数据失败，请重试",
        error_order_failed: "订单处理失败，请重试",
        error_checkout_url_missing: "暂时无法获取支付链接，请重试",
        error_ticket_failed: "请求失败，请重试",
        error_update_url_unavailable: "暂时无法获取更新链接，请重新打开应用",
        logout: "退出",
        expires: "到期",
        dark_mode: "暗夜模式",
        light_mode: "浅色模式",
        announcement: "公告",
        upload_logs: "上传日志",
        uploading_logs: "正在上传…",
        upload_logs_title: "上传日志",
        upload_logs_cooldown: "日志刚刚上传过，请在约 %1 分钟后再试。",
        official_site_url_pending: "暂未获取到官网链接",
        official_site_address: "官网地址：%1",
        qr_download: "保存二维码",
        routing_smart: "智能分流",
        routing_global: "全局模式（无规则）",
        tunnel_on: "系统隧道",
        tunnel_off: "本地代理",
        tunnel_off_description: "HTTP/SOCKS：127.0.0.1:%1，无需管理员。",
        lan_sharing: "局域网共享",
        lan_sharing_on_description: "对局域网开放 HTTP/SOCKS 0.0.0.0:%1。",
        choose_country: "选择国家",
        auto_free_route: "免费线路",
        vip_standard_route: "VIP标准线路",
        vip_premium_route: "VIP高速线路",
        residential_route: "家宽",
        get_free_time: "点击领取免费套餐时长",
        free_plan_claim_wait_hours_only: "距离下次领取还有 %1 小时。",
        free_plan_claim_wait_hours: "距离下次领取还有 %1 小时 %2 分钟。",
        free_plan_claim_wait_minutes: "距离下次领取还有 %1 分钟。",
        next_reset_days_value: "距离下次重置天数 %1天",
        traffic_remaining_percent: "剩余%1",
        traffic_used_breakdown: "已用 %1 / 总计 %2",
        traffic_unlimited: "不限流量",
        traffic_per_month: "%1 / 月",
        traffic_per_year: "%1 / 年",
        traffic_total_allowance: "总计 %1",
        traffic_monthly_summary: "每月 %1 流量",
        traffic_yearly_summary: "每年 %1 流量",
        traffic_total_summary: "总计 %1 流量",
        plan_capacity_summary: "%1 · %2",
        no_refund_short: "本服务属于数字化商品，支付完成后订单即为最终确立，概不受理任何退款申请。",
        reset_traffic_action: "购买",
        subscription_unavailable_title: "套餐不可用",
        system_proxy_requires_android_10: "代理模式需要 Android 10 或更高版本。请在此设备上使用系统隧道。",
        connecting_status: "连接中...",
        connected_status_with_route: "已连接 - %1",
        version_label: "版本",
        copyright_template: "© %1 %2",
        available_nodes: "可用节点 %1 个",
        random_nodes: "随机 %1",
        enter_password: "请输入密码",
        privilege_explanation: "此应用需要管理员权限来创建VPN隧道。请输入密码以继续。",
        tickets: "客服",
        create_ticket: "发起咨询",
        close: "关闭",
        type_reply: "输入回复...",
        admin: "客服",
        you: "我",
        ticket_image_too_large: "图片转换后仍大于 1 MB，请选择较小的图片。",
        subscription_tier_vip: "VIP",
        subscription_no_expiry_limit: "无到期时间限制",
        plan_duration_day_one: "%1天",
        plan_duration_day_many: "%1天",
        plan_duration_week_one: "%1周",
        plan_duration_week_many: "%1周",
        plan_duration_month_one: "%1个月",
        plan_duration_month_many: "%1个月",
        plan_duration_year_one: "%1年",
        plan_duration_year_many: "%1年",
        plan_duration_hour_one: "%1小时",
        plan_duration_hour_many: "%1小时",
        plan_duration_minute_one: "%1分钟",
        plan_duration_minute_many: "%1分钟",
        device_count: "%1 台设备",
        device_limit_summary: "最多允许 %1 台设备",
        device_limit_unlimited_summary: "允许无限设备",
        checkout_subtotal: "原价",
        purchase: "购买",
        no_refund_title: "退款政策与购买须知",
        payment_link_cooldown: "%1 秒后可再次打开",
        reward_subtitle: "邀请好友赚积分，兑换套餐时长！",
        reward_login_hint: "登录后可查看并分享您的专属邀请码。",
        reward_points_login_hint: "登录后可查看您的奖励积分。",
        reward_redeem_day: "1 天",
        reward_redeem_week: "1 周",
        reward_redeem_day_cost: "1 积分",
        reward_redeem_week_cost: "7 积分",
        points_unit: "积分",
        points_placeholder: "--",
        balance_payment_unavailable: "积分兑换暂时不可用。",
        invite_rewards_example_friend: "好友消费",
        invite_rewards_example_you: "你获得"
    })

    readonly property var fixedTraditional: ({
        app_updates: "應用程式更新",
        update_retry_countdown: "請在 %1 秒後重試。",
        update_available_message: "新版本 %1 已發布，是否下載並安裝？",
        update_install: "安裝更新",
        update_invalid_package: "下載的安裝套件不適用於此應用程式，請稍後重試。",
        update_install_permission: "請在 Android 設定中允許此應用程式安裝更新，返回後再次點擊「安裝更新」。",
        open_app: "開啟應用",
        close_behavior: "關閉行為",
        ask_every_time: "每次詢問",
        minimize_to_tray: "最小化到托盤",
        exit_application: "退出應用",
        remember_close_choice: "記住我的選擇",
        current_version_label: "目前版本",
        minimum_version_label: "最低支援版本",
        login: "登入",
        login_network_notice: "請避免使用校園網路等受限網路，以免無法登入或連線。建議切換至行動數據、個人熱點或其他網路。",
        enter_code_sent_to: "驗證碼已發送至",
        resend_in: "%1 秒後重發",
        password_requirement_length: "%1 到 %2 個字元",
        error_unknown: "出現未知錯誤，請重試。",
        error_user_not_found: "用戶不存在",
        error_invalid_credentials: "郵箱或密碼錯誤",
        error_invalid_phone_credentials: "手機號或密碼錯誤",
        error_email_required: "請輸入郵箱",
        error_invalid_email: "請輸入正確的郵箱地址",
        error_email_alias_not_allowed: "郵箱 @ 前不能使用 + 或 .",
        error_password_required: "請輸入密碼",
        error_code_required: "請輸入驗證碼",
        error_invalid_code: "驗證碼錯誤",
        error_code_expired: "驗證碼已過期",
        error_email_taken: "該郵箱已被註冊",
        error_phone_taken: "該手機號已被註冊",
        error_invalid_phone: "請輸入正確的中國大陸手機號",
        error_phone_registration_disabled: "暫不支援手機號註冊",
        error_phone_auth_disabled: "暫不支援手機號驗證",
        error_send_code_failed: "發送驗證碼失敗",
        error_reset_password_failed: "重置密碼失敗",
        error_login_failed: "登入失敗",
        error_register_failed: "註冊失敗",
        error_auth_required: "請先登入",
        error_auth_expired_title: "登入已失效",
        error_auth_expired: "請重新登入以繼續使用。",
        error_auth_verification: "暫時無法驗證登入狀態，請稍後重試。",
        error_timeout: "連線逾時",
        error_connection: "無法連線伺服器",
        error_connection_restart_title: "連線異常",
        error_connection_restart_message: "請重啟應用後再試。",
        error_server: "伺服器錯誤，請稍後重試",
        error_rate_limited: "請求過於頻繁，請稍後再試",
        error_fetch_failed: "載入資料失敗，請重試",
        error_order_failed: "訂單處理失敗，請重試",
        error_checkout_url_missing: "暫時無法取得支付連結，請重試",
        error_ticket_failed: "請求失敗，請重試",
        error_update_url_unavailable: "暫時無法取得更新連結，請重新開啟應用",
        logout: "登出",
        expires: "到期",
        dark_mode: "深色模式",
        light_mode: "淺色模式",
        announcement: "公告",
        upload_logs_cooldown: "日誌剛剛上傳過，請在約 %1 分鐘後再試。",
        official_site_url_pending: "暫未取得官網連結",
        official_site_address: "官網地址：%1",
        routing_smart: "智慧分流",
        routing_global: "全域模式（無規則）",
        tunnel_off_description: "HTTP/SOCKS：127.0.0.1:%1，無需管理員。",
        lan_sharing: "區域網路共享",
        lan_sharing_on_description: "對區域網路開放 HTTP/SOCKS 0.0.0.0:%1。",
        auto_free_route: "免費線路",
        vip_standard_route: "VIP標準線路",
        vip_premium_route: "VIP高速線路",
        residential_route: "家寬",
        free_plan_claim_wait_hours_only: "距離下次領取還有 %1 小時。",
        free_plan_claim_wait_hours: "距離下次領取還有 %1 小時 %2 分鐘。",
        free_plan_claim_wait_minutes: "距離下次領取還有 %1 分鐘。",
        next_reset_days_value: "距離下次重置天數 %1天",
        traffic_remaining_percent: "剩餘%1",
        traffic_used_breakdown: "已用 %1 / 總計 %2",
        traffic_unlimited: "不限流量",
        traffic_per_month: "%1 / 月",
        traffic_per_year: "%1 / 年",
        traffic_total_allowance: "總計 %1",
        traffic_monthly_summary: "每月 %1 流量",
        traffic_yearly_summary: "每年 %1 流量",
        traffic_total_summary: "總計 %1 流量",
        plan_capacity_summary: "%1 · %2",
        no_refund_short: "本服務屬於數位化商品，支付完成後訂單即為最終確立，概不受理任何退款申請。",
        system_proxy_unavailable_in_lockdown: "Android 的「封鎖未使用 VPN 的連線」設定開啟時，無法使用代理模式。請使用系統隧道或關閉該設定。",
        connected_status_with_route: "已連接 - %1",
        version_label: "版本",
        copyright_template: "© %1 %2",
        available_nodes: "可用節點 %1 個",
        no_subscriptions: "未找到訂閱。點擊重新整理載入。",
        random_nodes: "隨機 %1",
        support_chat_title: "線上客服",
        support_chat_open: "開啟線上客服",
        store_plan_restricted: "目前僅可續費同款套餐，到期後可更換。",
        device_count: "%1 台設備",
        device_limit_summary: "最多允許 %1 台設備",
        device_limit_unlimited_summary: "允許無限設備",
        payment_link_cooldown: "%1 秒後可再次打開",
        reward_login_hint: "登入後可查看並分享您的專屬邀請碼。",
        reward_points_login_hint: "登入後可查看您的獎勵積分。",
        points_unit: "積分",
        invite_rewards_example_friend: "好友消費",
        invite_rewards_example_you: "你獲得"
    })

    Component {
        id: boundTexts
        Item {
            property alias logout: logoutText.text
            property alias countdown: countdownText.text
            Text { id: logoutText; text: Translations.t("logout") }
            Text { id: countdownText; text: Translations.t("update_retry_countdown").arg(30) }
        }
    }

    Component {
        id: languageFile
        Settings {
            category: "Language"
            fileName: appInfo.settingsFilePath
        }
    }

    function init() {
        Translations.setLanguagePreference("en")
    }

    function cleanup() {
        Translations.setLanguagePreference("en")
    }

    function placeholders(text) {
        return (text.match(/%[0-9]/g) || []).sort().join(",")
    }

    // Blanks one entry for the duration of `body`; the tables are plain objects.
    function withBlankEntry(table, key, body) {
        const saved = table[key]
        table[key] = ""
        try {
            body()
        } finally {
            table[key] = saved
        }
    }

    function test_tablesShareKeysTextsAndPlaceholders() {
        const keys = Object.keys(Translations.en)
        compare(Object.keys(Translations.zh).sort(), keys.slice().sort(), "Simplified key set")
        compare(Object.keys(Translations.zhHant).sort(), keys.slice().sort(), "Traditional key set")
        const problems = []
        for (const key of keys) {
            for (const [name, table] of [["en", Translations.en], ["zh", Translations.zh], ["zhHant", Translations.zhHant]]) {
                const text = table[key]
                if (typeof text !== "string" || text.length === 0)
                    problems.push(name + "." + key + " is empty")
                else if (placeholders(text) !== placeholders(Translations.en[key]))
                    problems.push(name + "." + key + " has placeholders " + placeholders(text))
                else if (name !== "en" && text !== text.trim())
                    problems.push(name + "." + key + " has surrounding blanks")
            }
        }
        compare(problems, [])
    }

    function test_fixedTextsAreExact() {
        const mismatches = []
        for (const [name, expected, table] of [["en", fixedEnglish, Translations.en],
                                               ["zh", fixedSimplified, Translations.zh],
                                               ["zhHant", fixedTraditional, Translations.zhHant]]) {
            for (const key in expected) {
                if (table[key] !== expected[key])
                    mismatches.push(name + "." + key + ": " + JSON.stringify(table[key]))
            }
        }
        compare(mismatches, [])
    }

    function test_traditionalTableUsesTraditionalForms() {
        // Simplified characters that have a distinct Traditional form, and the non-standard
        // Traditional variants the table must not use either.
        const forbidden = "后于复周启为线鉴账户帐门们这说设备连网络时间发开关对应啓鑒賬"
        const offenders = []
        for (const key in Translations.zhHant) {
            const text = Translations.zhHant[key]
            for (const ch of text) {
                if (forbidden.indexOf(ch) !== -1)
                    offenders.push(key + ": " + ch)
            }
        }
        compare(offenders, [])
        compare(Translations.zhHant.update_install_permission.indexOf("「安裝更新」") !== -1, true)
        compare(Translations.zhHant.plan_duration_week_many, "%1週")
    }

    function test_lookupFollowsLanguageAndFallsBack() {
        Translations.setLanguagePreference("zh")
        compare(Translations.t("update_retry_countdown"), "请在 %1 秒后重试。")
        compare(Translations.t("update_retry_countdown").arg(30), "请在 30 秒后重试。")
        compare(Translations.t("password_requirement_length").arg(8).arg(64), "8 到 64 个字符")
        compare(Translations.t("free_plan_claim_wait_hours").arg(2).arg(5), "距离下次领取还有 2 小时 5 分钟。")
        compare(Translations.t("subscription_tier_" + "vip_trial"), "VIP试用")
        compare(Translations.t("no_such_key"), "no_such_key")
        withBlankEntry(Translations.zh, "logout", () => compare(Translations.t("logout"), "Log Out"))

        Translations.setLanguagePreference("zh-Hant")
        compare(Translations.t("update_retry_countdown"), "請在 %1 秒後重試。")
        compare(Translations.t("logout"), "登出")
        compare(Translations.t("exit_application"), "退出應用")
        compare(Translations.t("tickets"), "客服")
        compare(Translations.t("dark_mode"), "深色模式")
        withBlankEntry(Translations.zhHant, "logout", () => compare(Translations.t("logout"), "退出"))
        withBlankEntry(Translations.zhHant, "logout", () => withBlankEntry(Translations.zh, "logout",
            () => compare(Translations.t("logout"), "Log Out")))
        withBlankEntry(Translations.en, "logout", () => compare(Translations.t("logout"), "登出"))

        Translations.setLanguagePreference("en")
        compare(Translations.t("logout"), "Log Out")
        withBlankEntry(Translations.en, "logout", () => compare(Translations.t("logout"), "logout"))
        compare(Translations.t(""), "")
    }

    function test_languageChoiceIsSavedAndBoundTextsFollow() {
        const item = createTemporaryObject(boundTexts, testCase)
        const file = createTemporaryObject(languageFile, testCase)
        compare(item.logout, "Log Out")
        compare(item.countdown, "Try again in 30 seconds.")

        Translations.setLanguagePreference("zh")
        compare(Translations.currentLanguage, "zh")
        compare(Translations.hasLanguagePreference, true)
        compare(item.logout, "退出")
        compare(item.countdown, "请在 30 秒后重试。")
        compare(file.value("language"), "zh")
        compare(String(file.value("languagePreferenceSaved")), "true")

        Translations.setLanguagePreference("zh-Hant")
        compare(item.logout, "登出")
        compare(file.value("language"), "zh-Hant")

        // An unknown code falls back to English, which still counts as a choice.
        Translations.setLanguagePreference("fr")
        compare(Translations.currentLanguage, "en")
        compare(Translations.hasLanguagePreference, true)
        compare(item.logout, "Log Out")
        compare(file.value("language"), "en")
        compare(String(file.value("languagePreferenceSaved")), "true")
    }

    function test_supportedLanguages() {
        compare(Translations.supportedLanguages, [
            { code: "en", badge: "EN", label: "English", nativeLabel: "English" },
            { code: "zh", badge: "简中", label: "简体中文", nativeLabel: "简体中文" },
            { code: "zh-Hant", badge: "繁中", label: "繁體中文", nativeLabel: "繁體中文" }
        ])
    }

    function test_isChineseLanguage_data() {
        return [
            { tag: "zh", code: "zh", chinese: true },
            { tag: "zh-Hant", code: "zh-Hant", chinese: true },
            { tag: "zh-CN", code: "zh-CN", chinese: true },
            { tag: "zhx", code: "zhx", chinese: false },
            { tag: "en", code: "en", chinese: false }
        ]
    }

    function test_isChineseLanguage(data) {
        compare(Translations.isChineseLanguage(data.code), data.chinese)
    }

    function test_isChineseLanguageFollowsCurrentLanguage() {
        compare(Translations.isChineseLanguage(), false)
        Translations.setLanguagePreference("zh-Hant")
        compare(Translations.isChineseLanguage(), true)
    }

    function test_languageCodeFor_data() {
        return [
            { tag: "stored zh without marker", stored: "zh", saved: undefined, locale: "en_US", code: "zh" },
            { tag: "stored zh-Hant", stored: "zh-Hant", saved: false, locale: "zh_CN", code: "zh-Hant" },
            { tag: "stored en with marker", stored: "en", saved: true, locale: "zh_CN", code: "en" },
            { tag: "stored en with text marker", stored: "en", saved: "true", locale: "zh_CN", code: "en" },
            { tag: "stored en, marker false", stored: "en", saved: "false", locale: "zh_CN", code: "zh" },
            { tag: "stored en, no marker", stored: "en", saved: undefined, locale: "en_US", code: "en" },
            { tag: "lower-case zh-hant ignored", stored: "zh-hant", saved: true, locale: "en_US", code: "en" },
            { tag: "fr ignored", stored: "fr", saved: true, locale: "zh_TW", code: "zh-Hant" },
            { tag: "zh_HK", stored: "", saved: undefined, locale: "zh_HK", code: "zh-Hant" },
            { tag: "zh_MO", stored: "", saved: undefined, locale: "zh_MO", code: "zh-Hant" },
            { tag: "zh_Hant_SG", stored: "", saved: undefined, locale: "zh_Hant_SG", code: "zh-Hant" },
            { tag: "zh_SG", stored: "", saved: undefined, locale: "zh_SG", code: "zh" },
            { tag: "ja_JP", stored: "", saved: undefined, locale: "ja_JP", code: "en" },
            { tag: "C", stored: undefined, saved: undefined, locale: "C", code: "en" }
        ]
    }

    function test_languageCodeFor(data) {
        compare(Translations.languageCodeFor(data.stored, data.saved, data.locale), data.code)
    }

    function test_normalizedErrorPhrase_data() {
        return [
            { tag: "full stop", raw: "Login failed.", phrase: "login failed" },
            { tag: "blanks folded", raw: "  Not\t logged \n in  ", phrase: "not logged in" },
            { tag: "mixed trailing marks", raw: "Code expired ! ?;", phrase: "code expired" },
            { tag: "full-width marks", raw: "请先登录。！？；：", phrase: "请先登录" },
            { tag: "inner marks kept", raw: "Session verification temporarily unavailable. Please try again.",
              phrase: "session verification temporarily unavailable. please try again" },
            { tag: "only marks", raw: " ...!! ", phrase: "" },
            { tag: "long run of marks", raw: "Failed" + "! ".repeat(200000), phrase: "failed" }
        ]
    }

    function test_normalizedErrorPhrase(data) {
        compare(Translations.normalizedErrorPhrase(data.raw), data.phrase)
    }

    function test_errorKey_data() {
        return [
            { tag: "empty", raw: "", key: "error_unknown" },
            { tag: "missing", raw: undefined, key: "error_unknown" },
            { tag: "blank", raw: "   ", key: "error_unknown" },
            { tag: "success", raw: "Success", key: "error_unknown" },
            { tag: "not logged in", raw: "Not logged in", key: "error_auth_required" },
            { tag: "authentication required", raw: "Authentication required.", key: "error_auth_required" },
            { tag: "expired session", raw: "Authentication expired, please log in again", key: "error_auth_expired" },
            { tag: "invalid access", raw: "INVALID ACCESS!", key: "error_auth_expired" },
            { tag: "log in first", raw: "请先登录", key: "error_auth_expired" },
            { tag: "log in first, variant", raw: "请先登陆。", key: "error_auth_expired" },
            { tag: "verification", raw: "Session verification temporarily unavailable. Please try again.", key: "error_auth_verification" },
            { tag: "timeout", raw: "Connection timed out", key: "error_timeout" },
            { tag: "connection", raw: "Unable to connect to server：", key: "error_connection" },
            { tag: "rate limited", raw: "Too many requests", key: "error_rate_limited" },
            { tag: "telephone prefix", raw: "User telephone exist: 13800000000", key: "error_user_not_found" },
            { tag: "telephone not exist prefix", raw: "user telephone not exist, check it", key: "error_user_not_found" },
            { tag: "credentials", raw: "Wrong password", key: "error_invalid_credentials" },
            { tag: "order", raw: "Failed to calculate order", key: "error_order_failed" },
            { tag: "missing order number", raw: "Missing order number", key: "error_order_failed" },
            { tag: "checkout url", raw: "No checkout URL in response", key: "error_checkout_url_missing" },
            { tag: "coupon", raw: "Coupon not found", key: "coupon_invalid" },
            { tag: "store key", raw: "store_plan_unavailable", key: "store_plan_unavailable" },
            { tag: "update key", raw: "update_download_timeout", key: "update_download_timeout" },
            { tag: "proxy key", raw: "system_proxy_requires_android_10", key: "system_proxy_requires_android_10" },
            { tag: "order status stays raw", raw: "Failed to fetch order status", key: "" },
            { tag: "announcements stay raw", raw: "Failed to fetch announcements", key: "" },
            { tag: "whole phrase only", raw: "Login failed because of x", key: "" },
            { tag: "unknown", raw: "Something odd", key: "" }
        ]
    }

    function test_errorKey(data) {
        compare(Translations.errorKey(data.raw), data.key)
    }

    function test_errorPhrasesAreNormalisedAndTranslated() {
        const problems = []
        for (const phrase in Translations.errorPhrases) {
            const key = Translations.errorPhrases[phrase]
            if (Translations.normalizedErrorPhrase(phrase) !== phrase)
                problems.push("not normalised: " + phrase)
            for (const table of [Translations.en, Translations.zh, Translations.zhHant]) {
                if (!table[key])
                    problems.push(phrase + " -> " + key + " has no text")
            }
        }
        compare(problems, [])
    }

    function test_translateError() {
        compare(Translations.translateError("Login failed."), "Login failed")
        compare(Translations.translateError(""), "Something went wrong. Please try again.")
        compare(Translations.translateError(undefined), "Something went wrong. Please try again.")
        compare(Translations.translateError("Quota Exceeded (42)."), "Quota Exceeded (42).")
        Translations.setLanguagePreference("zh")
        compare(Translations.translateError("Invalid access"), "请重新登录以继续使用。")
        compare(Translations.translateError("Failed to fetch order status"), "Failed to fetch order status")
        Translations.setLanguagePreference("zh-Hant")
        compare(Translations.translateError("Connection timed out."), "連線逾時")
        compare(Translations.translateError(""), "出現未知錯誤，請重試。")
    }

    function test_planDuration_data() {
        return [
            { tag: "one day zh", quantity: 1, unit: "day", language: "zh", text: "1天" },
            { tag: "days zh-CN", quantity: 3, unit: "days", language: "zh-CN", text: "3天" },
            { tag: "months zh", quantity: 6, unit: "month", language: "zh", text: "6个月" },
            { tag: "nolimit zh", quantity: 2, unit: "nolimit", language: "zh", text: "不限时" },
            { tag: "weeks zh-TW", quantity: 2, unit: "week", language: "zh-TW", text: "2週" },
            { tag: "weeks zh-Hant-HK", quantity: 2, unit: "week", language: "zh-Hant-HK", text: "2週" },
            { tag: "weeks zh_SG", quantity: 2, unit: "week", language: "zh_SG", text: "2周" },
            { tag: "tw must be a whole subtag", quantity: 2, unit: "week", language: "zh-twn", text: "2周" },
            { tag: "nolimit zh-hk", quantity: 5, unit: "nolimit", language: "zh-hk", text: "不限時" },
            { tag: "NoLimit en", quantity: 5, unit: " NoLimit ", language: "en", text: "No Expiry" },
            { tag: "one month en", quantity: 1, unit: "month", language: "en", text: "1 Month" },
            { tag: "months en, text count", quantity: "3", unit: " Months ", language: "en", text: "3 Months" },
            { tag: "Chinese unit, English table", quantity: 1, unit: "天", language: "en", text: "1 Day" },
            { tag: "traditional hour unit", quantity: 2, unit: "小時", language: "zh-Hant", text: "2小時" },
            { tag: "fraction", quantity: 1.5, unit: "hours", language: "en", text: "1.5 Hours" },
            { tag: "minutes fr", quantity: 10, unit: "minutes", language: "fr", text: "10 Minutes" },
            { tag: "unknown unit kept", quantity: 3, unit: "fortnight", language: "en", text: "3 fortnight" },
            { tag: "empty unit", quantity: 3, unit: "", language: "en", text: "3" },
            { tag: "zero", quantity: 0, unit: "day", language: "en", text: "" },
            { tag: "negative", quantity: -1, unit: "day", language: "en", text: "" },
            { tag: "not a number", quantity: "abc", unit: "day", language: "en", text: "" },
            { tag: "infinite", quantity: Infinity, unit: "day", language: "en", text: "" }
        ]
    }

    function test_planDuration(data) {
        compare(Translations.planDuration(data.quantity, data.unit, data.language), data.text)
    }

    function test_planDurationDefaultsAndFallback() {
        compare(Translations.planDuration(2, "week"), "2 Weeks")
        Translations.setLanguagePreference("zh-Hant")
        compare(Translations.planDuration(1, "week"), "1週")
        compare(Translations.planDuration(1, "week", ""), "1週")
        // A missing Traditional form shows English, never the Simplified one.
        withBlankEntry(Translations.zhHant, "plan_duration_week_many",
            () => compare(Translations.planDuration(2, "weeks", "zh-TW"), "2 Weeks"))
        withBlankEntry(Translations.zh, "plan_duration_month_many",
            () => compare(Translations.planDuration(2, "months", "zh"), "2 Months"))
    }

    // Values that a pattern replacement would read as "$" patterns, or that look like
    // markers themselves, come out exactly as given.
    function test_formatIsLiteral_data() {
        return ["$&", "$$", "$'", "$`", "$1", "%1", "%2", "100% $& %2 $$"].map(label => ({ tag: label, label: label }))
    }

    function test_formatIsLiteral(data) {
        compare(Translations.format("Route: %1", data.label), "Route: " + data.label)
        compare(Translations.format("%1 / %2", data.label, "B"), data.label + " / B")
        compare(Translations.format("%1 / %2", "A", data.label), "A / " + data.label)
        compare(Translations.format("%2 before %1", data.label, "B"), "B before " + data.label)
        compare(Translations.format("%1 and %1", data.label), data.label + " and " + data.label)
    }

    function test_formatValues() {
        compare(Translations.format("%1 of %2", 3, 10), "3 of 10")
        compare(Translations.format("%1 of %2", "3"), "3 of %2", "a marker without a value stays")
        compare(Translations.format("no markers", "x"), "no markers")
        compare(Translations.format("%1", undefined), "")
    }
}
