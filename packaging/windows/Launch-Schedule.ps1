<#
.SYNOPSIS
    Registers the two Windows Task Scheduler tasks that run Corvane unattended.

.DESCRIPTION
    Read this before running it. Run it from an elevated PowerShell (Administrator): registering
    a task that runs under a given account, also while nobody is signed in, needs that right.
    The Corvane interface starts it for you with the daily time and the configuration file.

    What it does, and nothing else:

    1. Creates, or replaces, the task "Tallowick-Daily". It runs
           corvane.exe scheduled -config <ConfigPath> -at <At> -log <log file>
       every day at <At> and then every hour until the next day's start. Each start is one pass
       of the daily backup cycle; a pass that finds nothing to do ends at once.
    2. Creates, or replaces, the task "Corvane-Monitor". It runs
           corvane.exe monitor -config <ConfigPath> -log <log file>
       every minute, also while nobody is signed in. Each start is one pass of the change
       monitor, which backs up watched jobs once their changes have settled.
    3. Both tasks run under the account you enter when asked. That account needs read access to
       the source folders, write and delete access to the destinations, and the right
       "Log on as a batch job" (Local Security Policy, User Rights Assignment).
    4. Both tasks append their event lines (one JSON object per line) to
       C:\ProgramData\Tallowick\logs\backup.jsonl; the folder is created when missing.
    5. Records the daily time in "schedule-settings.json" beside the configuration file, as
       {"at":"<At>"} in UTF-8 without a byte-order mark. The interface shows it from there.

    The account's password is asked for in the standard Windows credential prompt and handed to
    Register-ScheduledTask only: this script never prints, logs or saves it. Task Scheduler keeps
    it itself, as it must to start the tasks while nobody is signed in; after you change the
    account's password, run this script again.

    corvane.exe must lie in the same folder as this script.

.PARAMETER At
    The daily time, 24-hour "H:mm" or "HH:mm" (for example 1:00 or 01:00).

.PARAMETER ConfigPath
    The configuration file (config.json) that both tasks use.

.EXAMPLE
    powershell.exe -NoProfile -ExecutionPolicy Bypass -File .\Launch-Schedule.ps1 -At 01:00 -ConfigPath C:\ProgramData\Tallowick\config.json
#>
[CmdletBinding()]
param(
    [Parameter(Mandatory = $true)]
    [ValidatePattern('^([01]?[0-9]|2[0-3]):[0-5][0-9]$')]
    [string]$At,

    [Parameter(Mandatory = $true)]
    [string]$ConfigPath
)

Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

$DailyTaskName = 'Tallowick-Daily'
$MonitorTaskName = 'Corvane-Monitor'
$LogFolder = 'C:\ProgramData\Tallowick\logs'
$LogFile = Join-Path $LogFolder 'backup.jsonl'

# Quotes one argument the way corvane.exe reads its command line (the CommandLineToArgvW
# rules): a backslash is literal except before a double quote, so backslashes in front of a
# quote, and those that end the text, are doubled.
function ConvertTo-Argument([string]$Text) {
    if ($Text -ne '' -and $Text -notmatch '[\s"]') { return $Text }
    $escaped = ($Text -replace '(\\*)"', '$1$1\"') -replace '(\\+)$', '$1$1'
    return '"' + $escaped + '"'
}

function Test-Administrator {
    $identity = [Security.Principal.WindowsIdentity]::GetCurrent()
    $principal = New-Object Security.Principal.WindowsPrincipal($identity)
    return $principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)
}

function Register-CorvaneTasks {
    if (-not (Test-Administrator)) {
        throw 'Run this script from PowerShell started with "Run as administrator".'
    }

    $exe = Join-Path $PSScriptRoot 'corvane.exe'
    if (-not (Test-Path -LiteralPath $exe -PathType Leaf)) {
        throw "corvane.exe was not found beside this script: $exe"
    }
    $config = [System.IO.Path]::GetFullPath($ConfigPath)
    $configFolder = Split-Path -Parent $config
    if (-not (Test-Path -LiteralPath $configFolder -PathType Container)) {
        throw "The folder of the configuration file does not exist: $configFolder"
    }
    $dailyStart = [datetime]::ParseExact($At, 'H:mm', [Globalization.CultureInfo]::InvariantCulture)

    New-Item -ItemType Directory -Force -Path $LogFolder | Out-Null

    # Same program, same configuration, same log for both tasks; the working folder is the
    # configuration folder, so relative paths in it mean what they mean to the interface.
    $common = '-config ' + (ConvertTo-Argument $config) + ' -log ' + (ConvertTo-Argument $LogFile)
    $dailyAction = New-ScheduledTaskAction -Execute $exe -WorkingDirectory $configFolder `
        -Argument ('scheduled ' + $common + ' -at ' + (ConvertTo-Argument $At))
    $monitorAction = New-ScheduledTaskAction -Execute $exe -WorkingDirectory $configFolder `
        -Argument ('monitor ' + $common)

    # Daily at the given time, then every hour for a day: the hourly passes retry failed jobs.
    $dailyTrigger = New-ScheduledTaskTrigger -Daily -At $dailyStart
    $hourly = New-ScheduledTaskTrigger -Once -At $dailyStart -RepetitionInterval (New-TimeSpan -Hours 1) `
        -RepetitionDuration (New-TimeSpan -Days 1)
    $dailyTrigger.Repetition = $hourly.Repetition

    # Every minute from now on, with no end.
    $monitorTrigger = New-ScheduledTaskTrigger -Once -At (Get-Date).Date -RepetitionInterval (New-TimeSpan -Minutes 1)

    # A start that falls while the previous one still runs is dropped (the passes exclude one
    # another anyway); a start missed while the computer was off is made up when it is back;
    # laptops run on battery too.
    $settings = New-ScheduledTaskSettingsSet -MultipleInstances IgnoreNew -StartWhenAvailable `
        -AllowStartIfOnBatteries -DontStopIfGoingOnBatteries

    $credential = Get-Credential -UserName "$env:USERDOMAIN\$env:USERNAME" `
        -Message 'Account that runs the Corvane tasks (it needs "Log on as a batch job")'
    if ($null -eq $credential) {
        throw 'No account was entered; no task was changed.'
    }

    # The password goes to Register-ScheduledTask straight from the credential and is kept in
    # no variable of this script. With -User and -Password the tasks run whether or not anyone
    # is signed in.
    Register-ScheduledTask -TaskName $DailyTaskName -Action $dailyAction -Trigger $dailyTrigger `
        -Settings $settings -User $credential.UserName -Password $credential.GetNetworkCredential().Password `
        -Description 'Corvane: one pass of the daily backup cycle (daily, then hourly).' -Force | Out-Null
    Register-ScheduledTask -TaskName $MonitorTaskName -Action $monitorAction -Trigger $monitorTrigger `
        -Settings $settings -User $credential.UserName -Password $credential.GetNetworkCredential().Password `
        -Description 'Corvane: one pass of the change monitor (every minute).' -Force | Out-Null

    # Written last, so that it names a time only once both tasks are registered.
    $settingsFile = Join-Path $configFolder 'schedule-settings.json'
    $json = ConvertTo-Json -InputObject ([ordered]@{ at = $At }) -Compress
    [System.IO.File]::WriteAllText($settingsFile, $json, (New-Object System.Text.UTF8Encoding($false)))

    Write-Host "Registered '$DailyTaskName' (daily at $At, then hourly) and '$MonitorTaskName' (every minute)"
    Write-Host "for the account $($credential.UserName)."
    Write-Host "Runs are recorded in $LogFile."
}

# The window of this script opens on its own; keep it open so that the outcome can be read.
$failed = $false
try {
    Register-CorvaneTasks
} catch {
    $failed = $true
    Write-Host ('Scheduling failed: ' + $_.Exception.Message) -ForegroundColor Red
}
Read-Host 'Press Enter to close this window' | Out-Null
if ($failed) { exit 1 }
